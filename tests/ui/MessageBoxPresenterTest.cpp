/*
 * Checks that MessageBoxPresenter turns a numeric button code into a QMessageBox with the expected
 * buttons, icon, default button and title, and that pressing a button gives the matching
 * QTXmsgBoxHandler answer. The tests call show(), which blocks in the modal box, so each one
 * queues its action with whenShown before calling it. One QApplication serves the whole suite,
 * offscreen unless the environment chooses a platform. Other tests check the Help button's handler
 * and QTXmsgBoxHandler routing its boxes through a presenter.
 */
#include "CommonFiles/foundation/AppInfo.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/ui/main/MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One QApplication for the executable (offscreen, set by ctest or here).
class MessageBoxPresenterTest : public ::testing::Test {
protected:
    // Runs once per suite. The platform variable must be set before the QApplication is built to
    // take effect, and an existing instance is reused.
    static void SetUpTestSuite() {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) app_ = new QApplication(argc_, argv_);
    }
    // Runs `act` on the box once show() has put it up.
    static void whenShown(std::function<void(QMessageBox*)> act) {
        // The zero-delay timer fires only once the event loop runs, which is inside show()'s modal
        // loop, so the box is already up. The ASSERT returns only from this lambda.
        QTimer::singleShot(0, [act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            act(box);
        });
    }

private:
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // writable (char, not const char).
    static inline int argc_ = 1;
    static inline char name_[8] = "test_ui";
    static inline char* argv_[2] = {name_, nullptr};
    static inline QApplication* app_ = nullptr;
};

// One row of the button-code table: the code, the standard buttons it must show (in any order),
// its icon, and its default button.
struct BoxCase {
    int buttons;
    std::vector<QMessageBox::StandardButton> shown;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
};

TEST_F(MessageBoxPresenterTest, ButtonsIconAndDefaultFollowTheCode) {
    using B = QMessageBox;
    // From the rows: the low digit picks the button set (0 Ok, 1 Ok/Cancel, 2 Abort/Retry/Ignore,
    // 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel). 16, 32, 48 and 64 pick the icon. 256 makes the
    // second button the default and 512 the third. 16384 adds Help, so 16432 = 16384 + 48 gives Ok
    // and Help with a warning icon.
    const BoxCase cases[] = {
        {0, {B::Ok}, B::NoIcon, B::Ok},
        {33, {B::Ok, B::Cancel}, B::Question, B::Ok},
        {289, {B::Ok, B::Cancel}, B::Question, B::Cancel},
        {48, {B::Ok}, B::Warning, B::Ok},
        {64, {B::Ok}, B::Information, B::Ok},
        {16, {B::Ok}, B::Critical, B::Ok},
        {16432, {B::Ok, B::Help}, B::Warning, B::Ok},
        {2 + 512, {B::Abort, B::Retry, B::Ignore}, B::NoIcon, B::Ignore},
        {3 + 256, {B::Yes, B::No, B::Cancel}, B::NoIcon, B::No},
        {4 + 512, {B::Yes, B::No}, B::NoIcon, B::Yes}, // no third button: the first is the default
        {5 + 16 + 256, {B::Retry, B::Cancel}, B::Critical, B::Cancel},
    };
    MessageBoxPresenter presenter;
    for (const auto& c : cases) {
        std::unique_ptr<QMessageBox> box = presenter.buildBox("Prompt text", c.buttons, {}, {}, {});
        std::vector<QMessageBox::StandardButton> shown;
        for (QAbstractButton* b : box->buttons())
            shown.push_back(box->standardButton(b));
        // Both lists are sorted because box->buttons() follows the platform's layout order, not
        // the order of the code.
        std::sort(shown.begin(), shown.end());
        std::vector<QMessageBox::StandardButton> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << "buttons " << c.buttons;
        EXPECT_EQ(box->icon(), c.icon) << "buttons " << c.buttons;
        ASSERT_NE(box->defaultButton(), nullptr) << "buttons " << c.buttons;
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << "buttons " << c.buttons;
        EXPECT_EQ(box->text(), "Prompt text");
        EXPECT_EQ(box->windowTitle(), AppInfo::Title);
    }
    // A non-empty title argument replaces the default AppInfo::Title.
    EXPECT_EQ(presenter.buildBox("p", 0, QStringLiteral("Import"), {}, {})->windowTitle(), "Import");
}

TEST_F(MessageBoxPresenterTest, EnterAnswersWithTheSameDefaultAsASilentBox) {
    MessageBoxPresenter presenter;
    // Pressing Return must choose the default button, and that answer must equal DefaultAnswer for
    // the same code. For example 259 = 3 + 256 gives No from both the box and the silent path.
    for (int code : {0, 33, 289, 48, 2, 258, 514, 3, 259, 515, 4, 260, 5, 261, 16452}) {
        whenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(presenter.show("Continue?", code, {}, {}, {}), QTXmsgBoxHandler::DefaultAnswer(code))
            << code;
    }
}

// Each row clicks one of the shown buttons and expects the handler constant for it, for example
// Retry in code 2 gives vbRetry.
TEST_F(MessageBoxPresenterTest, ThePressedButtonIsTheAnswer) {
    MessageBoxPresenter presenter;
    const struct {
        int buttons;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {1, QMessageBox::Cancel, QTXmsgBoxHandler::vbCancel},
        {2, QMessageBox::Retry, QTXmsgBoxHandler::vbRetry},
        {2, QMessageBox::Ignore, QTXmsgBoxHandler::vbIgnore},
        {3, QMessageBox::No, QTXmsgBoxHandler::vbNo},
        {4, QMessageBox::Yes, QTXmsgBoxHandler::vbYes},
        {5, QMessageBox::Cancel, QTXmsgBoxHandler::vbCancel},
    };
    for (const auto& c : cases) {
        const QMessageBox::StandardButton press = c.press;
        // press is copied into the lambda, because the lambda runs later inside show(), after this
        // loop step's variables may be gone.
        whenShown([press](QMessageBox* box) { box->button(press)->click(); });
        EXPECT_EQ(presenter.show("Choose", c.buttons, {}, {}, {}), c.answer) << c.buttons;
    }
}

// 16384 + 32 + 4 gives Yes, No and Help with a question icon. Help calls the handler with the help
// file and context 1020 and must not close the box.
TEST_F(MessageBoxPresenterTest, HelpOpensTheTopicAndKeepsTheBoxOpen) {
    MessageBoxPresenter presenter;
    QString helpFile;
    int context = -1;
    presenter.setHelpHandler([&](const QString& file, int topic) {
        helpFile = file;
        context = topic;
    });
    bool stillOpen = false;
    whenShown([&](QMessageBox* box) {
        box->button(QMessageBox::Help)->click();
        // Lets the Help click be fully handled before visibility is checked, and No then ends
        // show() with vbNo.
        QApplication::processEvents();
        stillOpen = box->isVisible();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(presenter.show("Save?", 16384 + 32 + 4, {}, QStringLiteral("/opt/k48213/help.chm"), 1020),
              QTXmsgBoxHandler::vbNo);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(helpFile, "/opt/k48213/help.chm");
    EXPECT_EQ(context, 1020);
}

// Once a presenter is set, QtxMsgBox shows its box through the presenter, so the clicked No comes
// back as vbNo.
TEST_F(MessageBoxPresenterTest, HandlerShowsInteractiveBoxesThroughThePresenter) {
    MessageBoxPresenter presenter;
    QTXmsgBoxHandler handler;
    handler.setPresenter(&presenter);
    whenShown([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(handler.QtxMsgBox(Variant("Delete?"), 4 + 32), QTXmsgBoxHandler::vbNo);
}

} // namespace
