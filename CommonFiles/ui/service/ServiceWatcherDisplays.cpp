/*
 * Adapts a QLabel and a QPlainTextEdit to the watcher's status and log display interfaces. Each
 * does nothing when its widget is null, and each skips work when the text has not changed.
 */
#include "CommonFiles/ui/service/ServiceWatcherDisplays.h"

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>

LabelStatusDisplay::LabelStatusDisplay(QLabel* label, std::function<void(const QString&)> changed)
    : label_(label), changed_(std::move(changed)) {}

void LabelStatusDisplay::showStatus(const QString& text, std::optional<int> background) {
    if (!label_) return;
    const bool changed = label_->text() != text;
    label_->setText(text);
    if (background) {
        const int v = *background;
        QPalette p = label_->palette();
        // The int holds red in its low byte, then green, then blue. For example, 0x00FF00 gives
        // (0,255,0) and 0x0000FF gives (255,0,0). With no colour given, the last palette stays.
        p.setColor(QPalette::Window, QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
        label_->setAutoFillBackground(true);
        label_->setPalette(p);
    }
    // The texts are compared before setText, so the callback hears only real changes.
    if (changed && changed_) changed_(text);
}

void TextBoxLogDisplay::setLogText(const QString& text) {
    if (!box_) return;
    // The text box shows lines, not CR LF pairs.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Example: "a\r\nb\r\n" becomes "a\nb", with no empty last line.
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    // An unchanged text is not set again, so the box is not reset on every refresh.
    if (box_->toPlainText() == shown) return;
    box_->setPlainText(shown);
}
