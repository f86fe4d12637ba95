// utf8_text.h: reading untrusted bytes as UTF-8, and the characters in them that steer a terminal or the direction of text instead of showing.
#ifndef PELMORA_UTF8_TEXT_H
#define PELMORA_UTF8_TEXT_H

#include <cstddef>

// The length of the valid UTF-8 sequence of more than one byte at p (at most nLeft bytes), its
// character in *pulCode; 0 when there is none: no overlong forms, no surrogates, nothing above
// U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* p, size_t nLeft, unsigned long* pulCode);

// True for the C1 controls (U+0080 to U+009F), which terminals take as commands, and for the
// characters that change the direction of the text around them (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069), which make a text read otherwise than its characters stand.
bool IsHiddenControl(unsigned long ulCode);

#endif
