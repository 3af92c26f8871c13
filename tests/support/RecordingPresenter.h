#pragma once

#include "CommonFiles/foundation/QTXmsgBoxHandler.h"

#include <QList>
#include <QString>

#include <optional>

// Records the message boxes the program shows, as the interactive presenter would show them, and
// answers each with `answer`: installed as the program's presenter (interactive boxes) while it
// lives, so nothing modal blocks a test.
class RecordingPresenter : public MsgBoxPresenter {
public:
    struct Box {
        QString prompt;
        int buttons = 0;
        QString title;
    };
    RecordingPresenter();
    ~RecordingPresenter() override;
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    int show(const QString& prompt, int buttons, const std::optional<QString>& title,
             const std::optional<QString>& helpFile, const std::optional<int>& context) override;

    QList<Box> boxes;
    int answer = QTXmsgBoxHandler::vbOK;
};
