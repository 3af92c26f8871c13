/*
 * Shows local HTML help pages in one shared window that attaches itself to whichever modal dialog
 * is active, so it stays usable above that dialog. showPage re-parents the window with moveTo
 * before showing it. An event filter on the host dialog moves the window to the next visible modal
 * dialog out, or to no parent, when the host hides. Escape closes the window, and DisplayHelpTopic
 * adds a warning box, with the reason, when a topic cannot be shown.
 */
#include "CommonFiles/ui/help/CommonHelpWindow.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/shared/DesktopOpener.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/main/MessageBoxPresenter.h"
#include "platform/help/HelpTopic.h"
#include "platform/help/HelpTopics.h"
#include "ui_CommonHelpWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

namespace {

// A function-local static; the QPointer becomes null if the window is destroyed, and the opener
// then builds a new one.
QPointer<CommonHelpWindow>& theWindow() {
    static QPointer<CommonHelpWindow> window;
    return window;
}

} // namespace

CommonHelpWindow::CommonHelpWindow(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::CommonHelpWindow>()) {
    ui_->setupUi(this);
    ui_->actContents->setData(QStringLiteral("home"));
    ui_->actBack->setData(QStringLiteral("back"));
    ui_->actForward->setData(QStringLiteral("forward"));
    AppIcons().initToolbar(ui_->tbHelp);
    AppIcons().InitForm(this, QStringLiteral("help"));

    QTextBrowser* browser = ui_->txtHelp;
    browser->document()->setDocumentMargin(10);
    // Both start disabled until the browser reports history in that direction.
    ui_->actBack->setEnabled(false);
    ui_->actForward->setEnabled(false);
    connect(browser, &QTextBrowser::backwardAvailable, ui_->actBack, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, ui_->actForward, &QAction::setEnabled);
    connect(ui_->actBack, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(ui_->actForward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(ui_->actContents, &QAction::triggered, this, [this] { showContents(); });
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { followLink(link); });
    connect(browser, &QTextBrowser::sourceChanged, this, [this] { updateTitle(); });
    // Alt+Home as in a browser; Escape puts the help away as it does a dialog.
    ui_->actContents->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With delete-on-close off, closing only hides the window, and its history is kept.
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

CommonHelpWindow::~CommonHelpWindow() = default;

bool CommonHelpWindow::showPage(const QString& filePath) {
    const QFileInfo page(filePath);
    // A missing or unreadable file returns false, and the window is not moved or shown.
    if (!page.isFile() || !page.isReadable()) return false;
    // Relative images and links resolve against the page's own folder.
    ui_->txtHelp->setSearchPaths({page.absolutePath()});
    ui_->txtHelp->setSource(QUrl::fromLocalFile(page.absoluteFilePath()));
    // Re-parented before show so the window opens over the current modal dialog; with no modal
    // dialog, it becomes a top-level window.
    moveTo(QApplication::activeModalWidget());
    show();
    raise();
    activateWindow();
    return true;
}

void CommonHelpWindow::moveTo(QWidget* host) {
    // The window is never made its own parent, and re-parenting to the current host does nothing.
    if (host == this) host = nullptr;
    if (parentWidget() == host) return;
    // The old host stops being watched, so its later hiding does not move the window again.
    if (QWidget* old = parentWidget()) old->removeEventFilter(this);
    const bool wasVisible = isVisible();
    // setParent hides the widget, so a visible window has its geometry saved here and is restored
    // and shown again afterwards.
    const QRect frame = geometry();
    // Qt::Window keeps it a separate window owned by the host rather than a child drawn inside it.
    setParent(host, windowFlags() | Qt::Window);
    // The new host is watched so its Hide event can hand the window on.
    if (host) host->installEventFilter(this);
    if (wasVisible) {
        setGeometry(frame);
        show();
    }
}

bool CommonHelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // The dialog holding the window is going away: the window stays, held by the next modal
    // dialog out (a password prompt's Advanced Configuration) or by nothing.
    if (watched == parentWidget() && event->type() == QEvent::Hide) {
        QWidget* next = nullptr;
        // The search starts at the parent of the hiding dialog, so it never picks that dialog; the
        // first visible modal window found becomes the host.
        for (QWidget* w = parentWidget()->parentWidget(); w && !next; w = w->parentWidget())
            if (w->window()->isModal() && w->window()->isVisible()) next = w->window();
        moveTo(next);
    }
    // The event is always passed on; the filter never consumes it.
    return QMainWindow::eventFilter(watched, event);
}

QUrl CommonHelpWindow::currentPage() const {
    return ui_->txtHelp->source();
}

void CommonHelpWindow::followLink(const QUrl& link) {
    // A relative link resolves against the current page, for example "b.html" on /help/a.html
    // gives /help/b.html.
    const QUrl target = ui_->txtHelp->source().resolved(link);
    if (target.isLocalFile()) {
        // Local targets that are not existing files are ignored.
        if (QFileInfo(target.toLocalFile()).isFile()) ui_->txtHelp->setSource(target);
        return;
    }
    // Non-local targets are handed to OpenWebAddress.
    OpenWebAddress(target);
}

void CommonHelpWindow::showContents() {
    const QString contents = HelpTopicFile(QString::fromLatin1(HelpTopics::Contents));
    // When the contents file is missing, nothing happens.
    if (QFileInfo(contents).isFile()) ui_->txtHelp->setSource(QUrl::fromLocalFile(contents));
}

void CommonHelpWindow::updateTitle() {
    const QString title = ui_->txtHelp->documentTitle();
    // The fallback is used when the page has no title.
    setWindowTitle(title.isEmpty() ? QStringLiteral("K48213 Help") : title);
}

CommonHelpWindow* ExistingHelpWindow() {
    return theWindow();
}

bool DisplayHelpTopic(const QString& topic) {
    if (ShowHelpTopic(topic)) return true;
    // The box adds a blank line and then HelpTopicProblem's explanation for the topic.
    AppMsgBox().QtxMsgBox(QStringLiteral("Unable to display help") + QStringLiteral("\r\n\r\n") +
                              HelpTopicProblem(topic),
                          MsgBox::Exclamation);
    return false;
}

void InstallHelpWindow(MessageBoxPresenter* presenter) {
    if (presenter)
        presenter->setHelpHandler(
            [](const QString&, int context) { DisplayHelpTopic(QString::number(context)); });
    SetHelpOpener([](const QString& filePath) {
        if (!theWindow()) {
            // Created without a parent; showPage's moveTo gives it a host.
            theWindow() = new CommonHelpWindow();
            // Closing only hides it, so the window and its history are reused.
            theWindow()->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        return theWindow()->showPage(filePath);
    });
}
