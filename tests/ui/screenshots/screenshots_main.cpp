// Renders the program's windows as an operator sees them into PNG files, without a display:
//   k48213_screenshots OUTPUT_DIR
// The help pages come from the application folder ($K48213_HOME/help).
#include "CommonFiles/ui/CommonHelpAbout.h"
#include "CommonFiles/ui/CommonHelpWindow.h"
#include "CommonFiles/ui/CommonUIConnectProgress.h"
#include "platform/help/HelpTopic.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

namespace {

bool save(QWidget& window, const QString& dir, const QString& name) {
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(dir).filePath(name);
    const bool ok = window.grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    window.hide();
    return ok;
}

bool helpWindow(const QString& dir, const QString& topic, const QString& name) {
    CommonHelpWindow window;
    window.resize(820, 600);
    const QString page = HelpTopicFile(topic);
    if (!window.showPage(page)) {
        std::fprintf(stderr, "no help page for topic %s (%s)\n", qPrintable(topic), qPrintable(page));
        return false;
    }
    return save(window, dir, name);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: k48213_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);

    bool ok = true;
    {
        CommonHelpAbout about;
        ok = save(about, dir, QStringLiteral("about.png")) && ok;
    }
    ok = helpWindow(dir, QStringLiteral("12036"), QStringLiteral("help-contents.png")) && ok;
    ok = helpWindow(dir, QStringLiteral("12069"), QStringLiteral("help-step-by-step.png")) && ok;
    {
        CommonUIConnectProgress progress;
        ok = save(progress, dir, QStringLiteral("connect-progress.png")) && ok;
    }
    return ok ? 0 : 1;
}
