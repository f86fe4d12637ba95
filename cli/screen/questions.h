// questions.h: how pelmora-cli answers a Yes/No question of an update: from the options, or typed on the terminal.
#ifndef PELMORA_QUESTIONS_H
#define PELMORA_QUESTIONS_H

#include "command_line.h"
#include "question_terminal.h"
#include "update_view.h"

#include <functional>
#include <string>

// Answers strText, the question of port nPort (CUpdateView::ALL_PORTS for all), by the options, or
// else on the terminal, with stillApplies and insists as CQuestionTerminal::Ask takes them. The
// view shows the question and its answer; *pstrShown tells how it was answered ("[y/n] y (--yes)").
Reply AnswerQuestion(Answers answers, CUpdateView& view, CQuestionTerminal& terminal, size_t nPort,
                     const std::string& strText, const std::function<bool()>& stillApplies,
                     const std::function<bool()>& insists, std::string* pstrShown);

#endif
