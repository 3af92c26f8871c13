#include "CommonFiles/ui/main/CommonUI.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/help/CommonHelpAbout.h"
#include "CommonFiles/ui/main/CommonUIPresenter.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "CommonFiles/ui/import/ImportDialogWindows.h"
#include "CommonFiles/ui/main/MainWindowServices.h"
#include "CommonFiles/ui/service/CommonNTActivity.h"
#include "CommonFiles/ui/main/ProgramWindows.h"
#include "CommonFiles/ui/shared/WindowCaptionFit.h"
#include "ui_CommonUI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <cstdlib>

namespace {

void endTheProgram() {
    // At once: an import that lets events through would otherwise keep the process alive until it
    // ends. Every log line is already in its file (the log writes each line at once).
    AppLog().closeLog();
    std::_Exit(0);
}

} // namespace

CommonUI::CommonUI(MainWindowServices& services, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::CommonUI>()), services_(services) {
    ui_->setupUi(this);
    nameSeparators();
    endProgram_ = endTheProgram;
    showAbout_ = [this] {
        CommonHelpAbout about(this);
        about.exec();
    };

    CommonUIPresenter::WindowActions actions;
    actions.endProgram = [this] { endProgram_(); };
    actions.showAbout = [this] { showAbout_(); };
    showWindow_ = [this](const ProgramWindow& shown) {
        return shown.open({this, services_.lastWritePlan()});
    };
    openActivityWindow_ = [this] { OpenActivityWindow(this); };
    actions.showWindow = [this](const ProgramWindow& shown) { return showWindow_(shown); };
    actions.openActivityWindow = [this] { openActivityWindow_(); };
    presenter_ = std::make_unique<CommonUIPresenter>(services_, std::move(actions));

    const QString host = CommonUIPresenter::SupportHost();
    ui_->mnuSupReleaseNotes->setText(QStringLiteral("View Most Recent Release Notes on ") + host);
    ui_->mnuSupUpdates->setText(QStringLiteral("Check for New Updates on ") + host);

    // "Lucida Console" where it is installed, else the system's fixed-width font.
    QFont listFont = ui_->lstActivityLog->font();
    listFont.setStyleHint(QFont::TypeWriter);
    if (!QFontDatabase::families().contains(listFont.family()))
        listFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui_->lstActivityLog->setFont(listFont);

    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName(QStringLiteral("path"));
    statusPanel_->setToolTip(QStringLiteral("Most Recent Activity"));
    ui_->StatusBar1->addWidget(statusPanel_, 1);

    for (QAction* a : findChildren<QAction*>()) {
        if (a->objectName().startsWith(QLatin1String("mnu")) && !a->menu() && !a->isSeparator()) {
            const QString name = a->objectName();
            connect(a, &QAction::triggered, this, [this, name] { presenter_->menuCommand(name); });
        }
    }
    // A toolbar button shows its caption whole ("About ..." keeps its dots).
    for (QAction* a : ui_->myToolBar->actions())
        if (!a->isSeparator()) a->setIconText(a->text());
    connect(ui_->myToolBar, &QToolBar::actionTriggered, this,
            [this](QAction* a) { presenter_->toolbarClick(IconManager::ToolbarKeyOf(a)); });
    connect(ui_->lstActivityLog, &QListWidget::itemClicked, this, [this] { lstActivityLog_Click(); });
}

CommonUI::~CommonUI() {
    services_.detachActivityList(this);
}

void CommonUI::nameSeparators() {
    // The separators keep their names, as the menu items do.
    const std::pair<QMenu*, const char*> named[] = {{ui_->mnuFile, "mnuSper12e"},
                                                    {ui_->mnuSettings, "mnuPlace"},
                                                    {ui_->mnuTest, "mnuSep1"},
                                                    {ui_->mnuHelp, "mnuHelpsp3"}};
    for (const auto& [menu, name] : named)
        for (QAction* a : menu->actions())
            if (a->isSeparator()) a->setObjectName(QString::fromLatin1(name));
}

void CommonUI::Form_Load() {
    AppIcons().initToolbar(ui_->myToolBar);
    AppIcons().InitForm(this, QStringLiteral("vdraq"));
    services_.attachActivityList(this);
    presenter_->Form_Load(*this);
}

int CommonUI::lineCount() const {
    return ui_->lstActivityLog->count();
}

void CommonUI::appendLine(const QString& line) {
    QListWidget* list = ui_->lstActivityLog;
    list->addItem(line);
    // Selecting the line scrolls a visible list to it (an explicit scroll per line would make a
    // long import slow down the more lines the list holds).
    list->setCurrentRow(list->count() - 1);
}

void CommonUI::clearLines() {
    ui_->lstActivityLog->clear();
}

void CommonUI::lstActivityLog_Click() {
    if (QListWidgetItem* item = ui_->lstActivityLog->currentItem()) statusPanel_->setText(item->text());
}

void CommonUI::setEndProgram(std::function<void()> endProgram) {
    endProgram_ = std::move(endProgram);
}

void CommonUI::setShowAbout(std::function<void()> showAbout) {
    showAbout_ = std::move(showAbout);
}

void CommonUI::setShowWindow(std::function<bool(const ProgramWindow&)> showWindow) {
    showWindow_ = std::move(showWindow);
}

void CommonUI::setOpenActivityWindow(std::function<void()> openActivityWindow) {
    openActivityWindow_ = std::move(openActivityWindow);
}

void CommonUI::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram_();
}

bool StartInteractive(ImportLauncher& imports) {
    // Lives until the process ends; never destroyed after the application object is gone.
    static QPointer<CommonUI> window;
    WindowCaptionFit::Install();
    window = new CommonUI(ProgramServices(imports));
    InstallImportDialogs(imports, window);
    // A protected configuration is saved only after the operator gave its password.
    SetConfigPasswordPrompt(AskForConfigPasswordCancelled);
    window->Form_Load();
    window->setWindowTitle(CommonUIPresenter::Caption());
    window->show();
    return true;
}
