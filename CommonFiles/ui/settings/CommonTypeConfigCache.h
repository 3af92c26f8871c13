#pragma once

#include "CommonFiles/settings/SourceCacheSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CommonTypeConfigCache;
}

// "Advanced Configuration : Source Input Cache": the cache switches and set points, applied to
// the configuration in memory. Saving is left to the dialog that opened it.
class CommonTypeConfigCache : public QDialog {
    Q_OBJECT
public:
    explicit CommonTypeConfigCache(QWidget* parent = nullptr);
    ~CommonTypeConfigCache() override;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // Applies the controls, then hides the dialog whether or not the apply succeeded.
    bool Apply();

private:
    void Form_Load();
    void showSettings();

    std::unique_ptr<Ui::CommonTypeConfigCache> ui_;
    SourceCacheSettings settings_;
};
