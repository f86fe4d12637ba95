// nearest_option.h: the option of a program's help text nearest to one that was mistyped.
#ifndef PELMORA_NEAREST_OPTION_H
#define PELMORA_NEAREST_OPTION_H

#include <string>

// The option, as "--name", that begins a line of pszHelpText (after its indent) and lies within
// a typing slip of strTyped: a letter left out, added, changed, or two letters swapped, once or
// twice in a longer name. Empty when none does. A value after '=' is left out of the comparison.
std::string NearestOption(const char* pszHelpText, const std::string& strTyped);

#endif
