#include "CommonFiles/ui/main/DefinitionUploadWindow.h"

#include "CommonFiles/upload/DefinitionFileChooser.h"
#include "CommonFiles/upload/UploadDefinitionFile.h"

#include <QApplication>
#include <QFileDialog>

namespace {

class WindowFileChooser : public DefinitionFileChooser {
public:
    explicit WindowFileChooser(QWidget* parent) : parent_(parent) {}
    ~WindowFileChooser() override {
        // However the upload ends, the pointer is not left busy.
        while (busy_ > 0)
            setBusy(false);
    }

    QString chooseFile(const QString& title, const QString& filter, const QString& startFolder) override {
        // Qt's own dialog: the same on every desktop and over X forwarding, where a platform
        // dialog may be missing.
        return QFileDialog::getOpenFileName(parent_, title, startFolder, QtFileDialogFilter(filter), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }

    void setBusy(bool busy) override {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++busy_;
        } else if (busy_ > 0) {
            QApplication::restoreOverrideCursor();
            --busy_;
        }
    }

private:
    QWidget* parent_;
    int busy_ = 0;
};

} // namespace

bool UploadDefinitionFromWindow(QWidget* parent) {
    WindowFileChooser chooser(parent);
    return UploadDefinitionFile(chooser);
}
