/*
 * Answers message boxes through a presenter or silently. A silent box takes the preset answer when
 * it lies in 1..7, otherwise the default button of the set, and writes the whole box to the log.
 * The preset is consumed by the next silent box, whatever that box asks.
 */
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <array>

namespace {

// Answers of the buttons of each set, in the order they are shown.
const std::array<std::array<int, 3>, 6> kButtonAnswers = {{
    {QTXmsgBoxHandler::vbOK, 0, 0},
    {QTXmsgBoxHandler::vbOK, QTXmsgBoxHandler::vbCancel, 0},
    {QTXmsgBoxHandler::vbAbort, QTXmsgBoxHandler::vbRetry, QTXmsgBoxHandler::vbIgnore},
    {QTXmsgBoxHandler::vbYes, QTXmsgBoxHandler::vbNo, QTXmsgBoxHandler::vbCancel},
    {QTXmsgBoxHandler::vbYes, QTXmsgBoxHandler::vbNo, 0},
    {QTXmsgBoxHandler::vbRetry, QTXmsgBoxHandler::vbCancel, 0},
}};

} // namespace

int QTXmsgBoxHandler::DefaultAnswer(int buttons) {
    // The low bits pick the button set as an index into kButtonAnswers; set 3, for example, is
    // Yes, No and Cancel.
    int set = buttons & MsgBox::ButtonSetMask;
    if (set >= static_cast<int>(kButtonAnswers.size())) set = 0; // not a set we show: a plain OK box
    // DefaultButton2 is tested first, so when both bits are set the second button wins.
    const int defaultIndex = (buttons & MsgBox::DefaultButton2)   ? 1
                             : (buttons & MsgBox::DefaultButton3) ? 2
                                                                  : 0;
    const int answer = kButtonAnswers[set][defaultIndex];
    // An OK-only set with DefaultButton3 finds 0 at index 2 and answers OK.
    return answer != 0 ? answer : kButtonAnswers[set][0]; // beyond the last button: the first
}

QString QTXmsgBoxHandler::AnswerName(int answer) {
    static const char* const names[] = {"OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
    // Answers 1..7 map to the names in order; any other value gives an empty string.
    return answer >= 1 && answer <= 7 ? QString::fromLatin1(names[answer - 1]) : QString();
}

int QTXmsgBoxHandler::QtxMsgBox(const Variant& prompt, int buttons, const std::optional<QString>& title,
                                const std::optional<QString>& helpFile, std::optional<int> context) {
    try {
        const QString text = prompt.toText();
        // When silent_ is set or there is no presenter, silentBox answers. An exception from the
        // prompt's text or from the presenter returns NoAnswer.
        if (!silent_ && presenter_) return presenter_->show(text, buttons, title, helpFile, context);
        return silentBox(text, buttons, title, helpFile, context);
    } catch (...) {
        return NoAnswer;
    }
}

int QTXmsgBoxHandler::silentBox(const QString& prompt, int buttons, const std::optional<QString>& title,
                                const std::optional<QString>& helpFile, const std::optional<int>& context) {
    // The preset is read and cleared first, so it applies to this box only; a preset out of range
    // is still consumed, and the default answer is used.
    const std::optional<int> preset = answer_;
    answer_.reset();
    const int answer = preset && *preset >= 1 && *preset <= 7 ? *preset : DefaultAnswer(buttons);
    if (log_) {
        log_->WriteLog(QStringLiteral("=============================== SILENT QTXMSGBOX "
                                      "==============================="),
                       0);
        log_->WriteLog(QStringLiteral("PROMPT= ") + prompt, 0);
        log_->WriteLog(QStringLiteral("BUTTONS= ") + QString::number(buttons), 0);
        if (title) log_->WriteLog(QStringLiteral("TITLE= ") + *title, 0);
        if (helpFile) log_->WriteLog(QStringLiteral("HELPFILE= ") + *helpFile, 0);
        if (context) log_->WriteLog(QStringLiteral("CONTEXT= ") + QString::number(*context), 0);
        log_->WriteLog(QStringLiteral("ANSWER= ") + AnswerName(answer), 0);
        log_->WriteLog(QString(77, QLatin1Char('=')), 0);
    }
    return answer;
}
