// answers.cpp: the answers of the options and of the y/n prompt.
#include "answers.h"

#include "win32.h"

// Settles a Yes/No question without asking when the options or a missing terminal decide it, and
// otherwise reads a typed line as IDYES, IDNO or neither.
bool AnswerFromOptions(Answers answers, bool bInputIsTerminal, bool* pbYes, const char** ppszShown)
{
    switch (answers) {
    case Answers::Yes:
        *pbYes = true;
        *ppszShown = "[y/n] y (--yes)";
        return true;
    case Answers::No:
        *pbYes = false;
        *ppszShown = "[y/n] n (--no)";
        return true;
    case Answers::Ask:
        break;
    }
    // Neither output is written on false, so a caller reads them only after true.
    if (bInputIsTerminal)
        return false;
    *pbYes = false;
    *ppszShown = NO_TERMINAL_ANSWER;
    return true;
}

int ParseAnswer(std::string strLine)
{
    for (char& c : strLine) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // " yes " gives nFirst 1 and nLast 3, so three characters stay; a blank line gives npos, on
    // which substr would throw.
    std::string::size_type nFirst = strLine.find_first_not_of(" \t");
    std::string::size_type nLast = strLine.find_last_not_of(" \t");
    strLine = nFirst == std::string::npos ? std::string() : strLine.substr(nFirst, nLast - nFirst + 1);
    if (strLine == "y" || strLine == "yes")
        return IDYES;
    if (strLine == "n" || strLine == "no")
        return IDNO;
    return 0;
}
