#pragma once

#include <QObject>

class QWidget;

// Keeps every window wide enough for its whole caption: a window manager cuts a caption that does
// not fit its title bar ("Change Configurati…otection Password"), and a narrow dialog is where an
// operator meets it. Installed on the application, it widens each window as it is shown.
class WindowCaptionFit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one on the running application (once).
    static void Install();
    // The width a window needs for its caption in a title bar: the caption in bold, and room for the
    // window's icon and the title bar's buttons.
    static int CaptionWidth(const QWidget& window);
    // Widens the window to CaptionWidth when it is narrower; true when it did.
    static bool Fit(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
