#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <memory>

namespace Ui {
class CommonHelpWindow;
}

// The program's own help window: shows the help pages, follows the links between them, and has
// Contents, Back and Forward. Addresses outside the help (web sites) go to the desktop.
class CommonHelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CommonHelpWindow(QWidget* parent = nullptr);
    ~CommonHelpWindow() override;

    // Shows the page file, brings the window up; false when the file cannot be read. While a modal
    // dialog is open the window is held by that dialog, so that it takes input above it (a window
    // beside a modal dialog would be blocked until the dialog closes).
    bool showPage(const QString& filePath);
    QUrl currentPage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the window a child window of the modal dialog on top (or of nothing) and keeps it
    // where it is on the screen.
    void moveTo(QWidget* host);

    void followLink(const QUrl& link);
    void showContents();
    void updateTitle();

    std::unique_ptr<Ui::CommonHelpWindow> ui_;
};

class MessageBoxPresenter;

// Makes ShowHelpTopic show its pages in the one help window of the process (created on first use,
// kept until the program ends), and the Help button of the presenter's boxes open the box's help
// context as a topic.
void InstallHelpWindow(MessageBoxPresenter* presenter = nullptr);
// The help window, when one was created.
CommonHelpWindow* ExistingHelpWindow();

// Shows a help topic for a Help button or command; when it cannot, a warning box says "Unable to
// display help" and why (the folders searched for the page). False when it could not.
bool DisplayHelpTopic(const QString& topic);
