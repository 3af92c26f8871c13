#pragma once

#include "CommonFiles/service/QTXntSvcWatcher.h"

#include <functional>

class QLabel;
class QPlainTextEdit;

// A status label as the watcher's status display: the text, and the background colour when the
// watcher gives one. `changed` (optional) hears every new text.
class LabelStatusDisplay : public ServiceStatusDisplay {
public:
    explicit LabelStatusDisplay(QLabel* label, std::function<void(const QString&)> changed = {});
    void showStatus(const QString& text, std::optional<int> background) override;

private:
    QLabel* label_;
    std::function<void(const QString&)> changed_;
};

// A read-only text box as the watcher's log display; the view stays at the top, where the
// newest line is.
class TextBoxLogDisplay : public LogTextDisplay {
public:
    explicit TextBoxLogDisplay(QPlainTextEdit* box) : box_(box) {}
    void setLogText(const QString& text) override;

private:
    QPlainTextEdit* box_;
};
