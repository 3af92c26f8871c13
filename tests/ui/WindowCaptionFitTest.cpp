// Narrow dialogs under a window manager: each is shown wide enough for its whole caption.
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/ui/settings/CommonAskForConfigPassword.h"
#include "CommonFiles/ui/settings/CommonChangeConfigPassword.h"
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"
#include "CommonFiles/ui/shared/WindowCaptionFit.h"
#include "tests/ui/UiTestApp.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(WindowCaptionFitTest, NarrowDialogsAreShownWideEnoughForTheirCaption) {
    UiTestApp();
    // The startup keys are defined in the configuration before any dialog below is built.
    DefineStartupKeys(AppConfig());
    // Installed before any dialog is shown, so each show() below goes through the caption fit.
    WindowCaptionFit::Install();
    const std::function<std::unique_ptr<QDialog>()> dialogs[] = {
        [] { return std::make_unique<CommonChangeConfigPassword>(); },
        [] { return std::make_unique<CommonAskForConfigPassword>(); },
        [] { return std::make_unique<CommonUISuperUserLogin>(); },
    };
    for (const auto& make : dialogs) {
        const std::unique_ptr<QDialog> dialog = make();
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        // Measured before show(), so the check compares the shown width with what the caption
        // needs.
        const int caption = WindowCaptionFit::CaptionWidth(*dialog);
        dialog->show();
        EXPECT_GE(dialog->width(), caption);
        // A width above 250 shows that the title text was actually measured; a zero width would
        // pass the first check trivially.
        EXPECT_GT(caption, 250) << "the caption is measured, not empty";
        dialog->hide();
    }
    // A window already wide enough keeps its width.
    QDialog wide;
    wide.setWindowTitle(QStringLiteral("Run History"));
    // 900 is more than the "Run History" caption needs, so the fit must leave the width alone.
    wide.resize(900, 300);
    wide.show();
    EXPECT_EQ(wide.width(), 900);
}

} // namespace
