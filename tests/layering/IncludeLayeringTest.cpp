// Reads every #include of the tree and checks it against the allowed folder pairs
// (AllowedIncludes.h), so the dependency direction cannot drift unseen.
#include "tests/layering/AllowedIncludes.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Empty when the variable is unset, which the tree-walking tests assert against.
QString sourceDir() {
    return qEnvironmentVariable("K48213_SOURCE_DIR");
}

// The folder an include path or a file path belongs to: CommonFiles/x and platform/x by their
// second level, everything else by its first.
QString folderOf(const QString& path) {
    // "CommonFiles/ui/main/CommonUI.h" gives "CommonFiles/ui". The two-part "CommonFiles/X.h"
    // gives "CommonFiles", and a single part such as "CMakeLists.txt" gives the empty text.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() >= 3 &&
        (parts[0] == QLatin1String("CommonFiles") || parts[0] == QLatin1String("platform")))
        return parts[0] + QLatin1Char('/') + parts[1];
    return parts.size() >= 2 ? parts[0] : QString();
}

// A linear scan of the table that returns null for a folder with no row.
const FolderRule* ruleFor(const QString& folder) {
    for (const FolderRule& r : AllowedIncludes())
        if (r.folder == folder) return &r;
    return nullptr;
}

// A header of Qt Widgets, or of the modules that draw with it (Qt Charts, Qt SVG).
bool isWidgetHeader(const QString& header) {
    // The directories come from a build definition, separated by '|', and are split once. A header
    // counts as a widget header if it starts with a directory's module name, as in
    // "QtCharts/QChartView", or if it exists in that directory, as <QWidget> does.
    static const QStringList dirs =
        QStringLiteral(K48213_QT_WIDGET_INCLUDE_DIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QString module = QFileInfo(dir).fileName() + QLatin1Char('/'); // "QtWidgets/"
        if (header.startsWith(module)) return true;
        if (QFileInfo::exists(dir + QLatin1Char('/') + header)) return true;
    }
    return false;
}

struct Violation {
    QString where;
    QString what;
};

// Every breach of the table in one source file (its path relative to the tree's root).
QList<Violation> checkFile(const QString& relative, const QByteArray& text) {
    // Capture 1 is the opening delimiter and capture 2 the path; spaces are allowed before and
    // after the '#'.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
    QList<Violation> out;
    const QString from = folderOf(relative);
    const FolderRule* rule = ruleFor(from);
    // A file in a folder with no row gives a single violation, and its lines are not read.
    if (!rule) {
        out.append({relative, QStringLiteral("the folder ") + from +
                                  QStringLiteral(" has no row in AllowedIncludes.h")});
        return out;
    }
    int lineNumber = 0;
    // Line numbers count from 1 so the reported places match an editor.
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNumber;
        const QRegularExpressionMatch m = include.match(QString::fromUtf8(raw));
        if (!m.hasMatch()) continue;
        const QString where = relative + QLatin1Char(':') + QString::number(lineNumber);
        const QString header = m.captured(2);
        // Angle-bracket includes are checked only against the widget rule; any other system header
        // passes.
        if (m.captured(1) == QLatin1String("<")) {
            if (!rule->widgets && isWidgetHeader(header))
                out.append({where, from + QStringLiteral(" may not include the widget header <") + header +
                                       QLatin1Char('>')});
            continue;
        }
        const QString to = folderOf(header);
        // A quoted path with no folder, a path in the same folder, a "*" rule or a listed folder
        // passes. For example, a path in ui that points into platform/ado fails, because the ui
        // row removes that folder.
        if (to.isEmpty() || to == from || rule->mayInclude.contains(QStringLiteral("*")) ||
            rule->mayInclude.contains(to))
            continue;
        out.append({where, from + QStringLiteral(" may not include ") + to + QStringLiteral(" (\"") + header +
                               QStringLiteral("\")")});
    }
    return out;
}

TEST(IncludeLayeringTest, TheFolderOfAPathIsItsLibrary) {
    EXPECT_EQ(folderOf("CommonFiles/import/CommonImport.h"), "CommonFiles/import");
    EXPECT_EQ(folderOf("CommonFiles/ui/main/CommonUI.h"), "CommonFiles/ui");
    EXPECT_EQ(folderOf("platform/ado/Connection.h"), "platform/ado");
    EXPECT_EQ(folderOf("custom/CustomSource.h"), "custom");
    EXPECT_EQ(folderOf("tests/support/TempDir.h"), "tests");
    EXPECT_EQ(folderOf("CMakeLists.txt"), "");
}

// The rules themselves, on lines written for the purpose: each breach is found, each allowed
// include passes.
TEST(IncludeLayeringTest, ALineAgainstTheDirectionIsReported) {
    struct Case {
        const char* file;
        const char* line;
        bool allowed;
    };
    const Case cases[] = {
        {"CommonFiles/import/X.cpp", "#include \"CommonFiles/collector/CommonTypeVar.h\"", true},
        {"CommonFiles/import/X.cpp", "#include \"CommonFiles/startup/CommonGlobals.h\"", false},
        {"CommonFiles/foundation/X.cpp", "#include \"platform/ado/Connection.h\"", false},
        {"platform/ado/X.cpp", "#include \"platform/xml/XmlElement.h\"", false},
        {"CommonFiles/cli/X.cpp", "#include \"fixtures/DemoData.h\"", false},
        {"app/main.cpp", "#include \"fixtures/DemoData.h\"", false},
        {"CommonFiles/cli/X.cpp", "#include \"CommonFiles/ui/main/MessageBoxPresenter.h\"", false},
        {"CommonFiles/ui/X.cpp", "#include \"CommonFiles/cli/CtlCommand.h\"", false},
        {"CommonFiles/ui/main/X.cpp", "#include \"platform/ado/Connection.h\"", false},
        {"CommonFiles/ui/settings/X.cpp", "#include \"CommonFiles/target/TargetConnection.h\"", false},
        {"CommonFiles/ui/history/X.cpp", "#include \"CommonFiles/inspect/RunHistory.h\"", true},
        {"app/main.cpp", "#include \"CommonFiles/ui/main/MessageBoxPresenter.h\"", true},
        {"CommonFiles/startup/X.cpp", "  #  include <QWidget>", false},
        {"CommonFiles/ui/X.cpp", "#include <QWidget>", true},
        {"CommonFiles/charts/X.cpp", "#include <QChart>", false},
        {"CommonFiles/cli/X.cpp", "#include <QSvgGenerator>", false},
        {"CommonFiles/cli/X.cpp", "#include <QtCharts/QChartView>", false},
        {"CommonFiles/chartview/X.cpp", "#include <QChart>", true},
        {"CommonFiles/chartview/X.cpp", "#include \"CommonFiles/charts/ChartModel.h\"", true},
        {"CommonFiles/chartview/X.cpp", "#include \"CommonFiles/foundation/OleDate.h\"", false},
        {"CommonFiles/cli/X.cpp", "#include \"CommonFiles/chartview/ChartSvg.h\"", false},
        {"CommonFiles/startup/X.cpp", "#include <QString>", true},
        {"tests/import/X.cpp", "#include \"fixtures/DemoData.h\"", true},
        {"newfolder/X.cpp", "#include <QString>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // A case counts as allowed exactly when no violation is reported for its one line.
        EXPECT_EQ(checkFile(QString::fromLatin1(c.file), QByteArray(c.line)).isEmpty(), c.allowed);
    }
}

TEST(IncludeLayeringTest, EveryIncludeOfTheTreeFollowsTheDirection) {
    const QString root = sourceDir();
    ASSERT_FALSE(root.isEmpty());
    QStringList folders;
    for (const FolderRule& r : AllowedIncludes())
        folders.append(r.folder.section(QLatin1Char('/'), 0, 0));
    folders.append(QStringLiteral("CommonFiles"));
    folders.removeDuplicates();
    int files = 0;
    QStringList breaches;
    for (const QString& top : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Build output, hidden folders and demo are not part of the checked tree.
        if (top.startsWith(QLatin1String("build")) || top.startsWith(QLatin1Char('.')) ||
            top == QLatin1String("demo"))
            continue;
        QDirIterator it(root + QLatin1Char('/') + top, {"*.h", "*.cpp", "*.hpp", "*.cc"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            // Paths are made relative to the root so that folderOf sees "CommonFiles/…" rather
            // than an absolute path.
            for (const Violation& v : checkFile(QDir(root).relativeFilePath(path), f.readAll()))
                breaches.append(v.where + QStringLiteral(": ") + v.what);
        }
    }
    // If the root is wrong, almost nothing is found, so the empty breach list alone would prove
    // nothing.
    EXPECT_GT(files, 100) << "the tree was not found at " << root.toStdString();
    EXPECT_EQ(breaches, QStringList());
}

// The widgets (and Qt Charts and Qt SVG, which draw with them) are linked only by the folders the
// table lets include them, and k48213ctl, which loads its charts as a module, needs none of them.
TEST(IncludeLayeringTest, OnlyTheWidgetFoldersLinkTheWidgets) {
    const QString root = sourceDir();
    ASSERT_FALSE(root.isEmpty());
    // Matches a linked Qt widget-drawing target only as a whole word.
    static const QRegularExpression widgetModule(QStringLiteral("Qt6::(Widgets|Charts|Svg)\\b"));
    QStringList breaches;
    int lists = 0;
    for (const char* top : {"CommonFiles", "platform", "custom", "app"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(top), {"CMakeLists.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            ++lists;
            const QString relative = QDir(root).relativeFilePath(path);
            QString folder = folderOf(relative);
            // A CMakeLists.txt directly under CommonFiles has no row, so any widget module linked
            // there is reported.
            if (folder.isEmpty() || folder == QLatin1String("CommonFiles"))
                folder = relative.section('/', 0, 0);
            const FolderRule* rule = ruleFor(folder);
            int lineNumber = 0;
            for (const QByteArray& raw : f.readAll().split('\n')) {
                ++lineNumber;
                // Text after '#' is a CMake comment and is dropped before matching.
                const QString line = QString::fromUtf8(raw).section(QLatin1Char('#'), 0, 0);
                const QRegularExpressionMatch m = widgetModule.match(line);
                if (m.hasMatch() && (!rule || !rule->widgets))
                    breaches.append(relative + QLatin1Char(':') + QString::number(lineNumber) +
                                    QStringLiteral(": ") + folder + QStringLiteral(" may not link ") +
                                    m.captured(0));
            }
        }
    }
    EXPECT_GT(lists, 10);
    EXPECT_EQ(breaches, QStringList());

    const QString ctl = qEnvironmentVariable("K48213_BINARY_DIR") + QStringLiteral("/k48213ctl");
    ASSERT_TRUE(QFileInfo::exists(ctl)) << ctl.toStdString() << " is not built";
    QProcess readelf;
    // readelf --dynamic lists the shared libraries the binary needs. The libQt6Core check proves
    // the listing is real, and Gui is checked along with the three widget libraries.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), ctl});
    // Gives readelf up to 30 seconds.
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    ASSERT_TRUE(dynamic.contains(QStringLiteral("libQt6Core"))) << dynamic.toStdString();
    for (const char* library : {"libQt6Widgets", "libQt6Charts", "libQt6Svg", "libQt6Gui"})
        EXPECT_FALSE(dynamic.contains(QLatin1String(library))) << "k48213ctl needs " << library;
}

} // namespace
