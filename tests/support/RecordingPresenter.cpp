/*
 * Records every message box shown while the recorder lives, answering each with the fixed answer;
 * construction switches silent operation off and installs it as the presenter, and destruction
 * uninstalls it.
 */
#include "tests/support/RecordingPresenter.h"

#include "CommonFiles/foundation/AppGlobals.h"

RecordingPresenter::RecordingPresenter() {
    AppMsgBox().setSilentOperation(false);
    AppMsgBox().setPresenter(this);
}

RecordingPresenter::~RecordingPresenter() {
    AppMsgBox().setPresenter(nullptr);
}

int RecordingPresenter::show(const QString& prompt, int buttons, const std::optional<QString>& title,
                             const std::optional<QString>&, const std::optional<int>&) {
    // A box without a title is stored with an empty title; the help file and context are ignored.
    boxes.append({prompt, buttons, title.value_or(QString())});
    return answer;
}
