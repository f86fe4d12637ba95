// shown_text.h: untrusted text as a line for a person shows it, every control that a terminal would obey written out as an escape.
#ifndef PELMORA_SHOWN_TEXT_H
#define PELMORA_SHOWN_TEXT_H

#include <string>

// strBytes for a line that a person reads: on the terminal, in a table, in a transcript. Valid
// UTF-8 shows as it is; ESC shows as \e, tab, CR and LF as \t, \r and \n, the other C0 controls,
// DEL, the C1 controls (as UTF-8 or as bare bytes) and every byte that is not part of valid UTF-8
// as \xNN, and the controls of the text's direction as \uNNNN ("\u202e"). The text can then move
// no cursor, clear no screen, set no window title and turn no text around.
std::string ShownText(const std::string& strBytes);

#endif
