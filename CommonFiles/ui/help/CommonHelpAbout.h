#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CommonHelpAbout;
}

// The About box: the program's identity from its version information, the two web addresses
// (opened with the desktop's open action) and the Close button.
class CommonHelpAbout : public QDialog {
    Q_OBJECT
public:
    explicit CommonHelpAbout(QWidget* parent = nullptr);
    ~CommonHelpAbout() override;

    // The addresses the two link labels show and open.
    static QString MakerSiteAddress();
    static QString PictureSetAddress();

private:
    void openAddress(const QString& address);
    void btnExit_Click();

    std::unique_ptr<Ui::CommonHelpAbout> ui_;
};
