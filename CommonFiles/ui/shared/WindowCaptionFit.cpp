#include "CommonFiles/ui/shared/WindowCaptionFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The window's icon, the title bar's three buttons and the frame's margins.
constexpr int TitleBarRoom = 140;

} // namespace

void WindowCaptionFit::Install() {
    static WindowCaptionFit* installed = nullptr;
    if (installed || !qApp) return;
    installed = new WindowCaptionFit(qApp);
    qApp->installEventFilter(installed);
}

int WindowCaptionFit::CaptionWidth(const QWidget& window) {
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + TitleBarRoom;
}

bool WindowCaptionFit::Fit(QWidget& window) {
    int wanted = CaptionWidth(window);
    if (const QScreen* screen = window.screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    if (window.width() >= wanted) return false;
    if (window.maximumWidth() < wanted) {
        // A dialog whose layout fixes its size to its content (the password prompts) keeps a fixed
        // size, only as wide as its caption needs.
        QLayout* layout = window.layout();
        if (!layout || layout->sizeConstraint() != QLayout::SetFixedSize) return false;
        const int height = window.height();
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        window.setFixedSize(wanted, height);
        return true;
    }
    window.resize(wanted, window.height());
    return true;
}

bool WindowCaptionFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !widget->windowTitle().isEmpty()) Fit(*widget);
    }
    return QObject::eventFilter(watched, event);
}
