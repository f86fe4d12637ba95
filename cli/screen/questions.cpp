// questions.cpp: a question answered by the options or on the terminal, and shown in the view.
#include "questions.h"

#include "answers.h"

namespace {

const char* ShownReply(Reply reply)
{
    switch (reply) {
    case Reply::Yes:
        return "[y/n] y";
    case Reply::No:
        return "[y/n] n";
    case Reply::Withdrawn:
        break;
    }
    // Withdrawn leaves the switch and gets the note that the terminal itself has shown.
    return QUESTION_WITHDRAWN_TEXT;
}

}  // namespace

Reply AnswerQuestion(Answers answers, CUpdateView& view, CQuestionTerminal& terminal, size_t nPort,
                     const std::string& strText, const std::function<bool()>& stillApplies,
                     const std::function<bool()>& insists, std::string* pstrShown)
{
    bool bYes = false;
    const char* pszShown = nullptr;
    // An answer from the options goes first: the terminal is then not asked, stillApplies and
    // insists are not called, and the view hears false for bOnThisTerminal.
    if (AnswerFromOptions(answers, terminal.Available(), &bYes, &pszShown)) {
        *pstrShown = pszShown;
        view.Question(nPort, strText, false);
        view.Answer(nPort, strText, pszShown, false);
        return bYes ? Reply::Yes : Reply::No;
    }
    bool bHere = terminal.OnStandardOutput();
    // This must come before Ask: with bHere true the view keeps the terminal still until Answer,
    // which follows for a withdrawn question as well.
    view.Question(nPort, strText, bHere);
    Reply reply = terminal.Ask(view.QuestionText(nPort, strText), stillApplies, insists);
    *pstrShown = ShownReply(reply);
    view.Answer(nPort, strText, *pstrShown, bHere);
    return reply;
}
