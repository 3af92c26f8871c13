/*
 * Shows local HTML help pages in one shared window that is created the first time the help opener
 * installed by InstallHelpWindow runs. showPage loads a page and raises the window. Links to
 * existing local files are followed inside the window, and other addresses go to the desktop
 * opener. The Back and Forward buttons follow the browser's history signals.
 */
#include "CommonFiles/ui/CommonHelpWindow.h"

#include "CommonFiles/ui/DesktopOpener.h"
#include "CommonFiles/ui/IconManager.h"
#include "CommonFiles/ui/MessageBoxPresenter.h"
#include "platform/help/HelpTopic.h"
#include "ui_CommonHelpWindow.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// A function-local static, so it is ready on first use; the QPointer becomes null if the window is
// destroyed, and the opener then builds a new one.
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
    // Both start disabled; backwardAvailable and forwardAvailable enable them once the browser has
    // history in that direction.
    ui_->actBack->setEnabled(false);
    ui_->actForward->setEnabled(false);
    connect(browser, &QTextBrowser::backwardAvailable, ui_->actBack, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, ui_->actForward, &QAction::setEnabled);
    connect(ui_->actBack, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(ui_->actForward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(ui_->actContents, &QAction::triggered, this, [this] { showContents(); });
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { followLink(link); });
    connect(browser, &QTextBrowser::sourceChanged, this, [this] { updateTitle(); });
}

CommonHelpWindow::~CommonHelpWindow() = default;

bool CommonHelpWindow::showPage(const QString& filePath) {
    const QFileInfo page(filePath);
    // A missing or unreadable file returns false and leaves the window as it was, not shown.
    if (!page.isFile() || !page.isReadable()) return false;
    // The page's folder becomes the search path, so relative images and links in the page resolve
    // against it.
    ui_->txtHelp->setSearchPaths({page.absolutePath()});
    ui_->txtHelp->setSource(QUrl::fromLocalFile(page.absoluteFilePath()));
    show();
    raise();
    activateWindow();
    return true;
}

QUrl CommonHelpWindow::currentPage() const {
    return ui_->txtHelp->source();
}

void CommonHelpWindow::followLink(const QUrl& link) {
    // A relative link resolves against the current page: "b.html" clicked on /help/a.html becomes
    // /help/b.html.
    const QUrl target = ui_->txtHelp->source().resolved(link);
    // A local target that is not an existing file is ignored, and the current page stays.
    if (target.isLocalFile()) {
        if (QFileInfo(target.toLocalFile()).isFile()) ui_->txtHelp->setSource(target);
        return;
    }
    // Any non-local target, such as a web address, is handed to the desktop; its result is not
    // checked.
    CurrentDesktopOpener().openUrl(target);
}

void CommonHelpWindow::showContents() {
    const QString contents = HelpTopicFile(QString::fromLatin1(ContentsTopic));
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

void InstallHelpWindow(MessageBoxPresenter* presenter) {
    // A message box's help button opens the topic named by the box's context number; its first
    // argument is ignored.
    if (presenter)
        presenter->setHelpHandler(
            [](const QString&, int context) { ShowHelpTopic(QString::number(context)); });
    SetHelpOpener([](const QString& filePath) {
        if (!theWindow()) {
            // Created without a parent, so it is a top-level window; with delete-on-close off,
            // closing only hides it, and the same window and its history are reused.
            theWindow() = new CommonHelpWindow();
            theWindow()->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        return theWindow()->showPage(filePath);
    });
}
