#pragma once

#include "CommonFiles/inspect/SourceReadTest.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonTestSource;
}

// "Source Read Test": one value read from the configured source with parameters typed by the
// operator. A shell over SourceReadTest.
class CommonTestSource : public QDialog {
    Q_OBJECT
public:
    explicit CommonTestSource(QWidget* parent = nullptr);
    ~CommonTestSource() override;

    // "Test Read Double", "Test Read String", "Close".
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    void Form_Load();
    void read(SourceReadTest::Read kind);

    std::unique_ptr<Ui::CommonTestSource> ui_;
};
