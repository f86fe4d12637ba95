// answers.h: how pelmora-cli answers the engine's Yes/No questions: from the options, or from what is typed.
#ifndef PELMORA_ANSWERS_H
#define PELMORA_ANSWERS_H

#include "command_line.h"

#include <string>

// How the answer No given for want of a terminal is shown.
const char* const NO_TERMINAL_ANSWER = "[y/n] n (no terminal to ask on)";

// The answer that the options give: true with *pbYes and the line that shows it ("[y/n] y (--yes)"),
// false when the question is to be asked on the terminal. Without a terminal to ask on the answer
// is No.
bool AnswerFromOptions(Answers answers, bool bInputIsTerminal, bool* pbYes, const char** ppszShown);

// What the user typed at the prompt: IDYES, IDNO, or 0 for neither.
int ParseAnswer(std::string strLine);

#endif
