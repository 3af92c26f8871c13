#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The folders of the tree and the folders each may include from, besides its own: the one table
// of the dependency direction
//   foundation <- platform <- config <- target <- collector <- stats <- custom <- import
//   <- startup <- {monitoring <- service, settings, importchoices, upload, explain} <- inspect
//   <- {cli, ui} <- app,
// where the platform folders (ado, xml, help, service, zip) build on foundation only, ui reaches
// neither the database layer (platform/ado) nor the target folder (its windows open connections
// through the plain classes below it), and nothing that is installed includes the test fixtures.
// The charts' data (charts) sits beside cli and ui, built from what their lists show; its drawing
// (chartview) includes nothing but that data, so that k48213ctl can load it as a module.
// A folder the table does not name is an error: a new folder gets its row here before it gets
// code. "*" admits every folder.
struct FolderRule {
    QString folder;
    QStringList mayInclude;
    // May include the headers of Qt Widgets and of what draws with them (Qt Charts, Qt SVG), and
    // link them: only the windows, the charts' drawing and the executables.
    bool widgets = false;
};

inline const std::vector<FolderRule>& AllowedIncludes() {
    static const QStringList platform{"platform/ado", "platform/xml", "platform/help", "platform/service",
                                      "platform/zip"};
    static const QStringList config = QStringList{"CommonFiles/foundation"} + platform;
    static const QStringList target = config + QStringList{"CommonFiles/config"};
    static const QStringList collector = target + QStringList{"CommonFiles/target"};
    static const QStringList stats = collector + QStringList{"CommonFiles/collector"};
    static const QStringList custom = stats + QStringList{"CommonFiles/stats"};
    static const QStringList import = custom + QStringList{"custom"};
    static const QStringList startup = import + QStringList{"CommonFiles/import"};
    static const QStringList service = startup + QStringList{"CommonFiles/startup"};
    static const QStringList top =
        service + QStringList{"CommonFiles/monitoring",    "CommonFiles/service", "CommonFiles/settings",
                              "CommonFiles/importchoices", "CommonFiles/upload",  "CommonFiles/explain",
                              "CommonFiles/inspect"};
    static const QStringList windows = [] {
        QStringList folders = top;
        folders.removeAll(QStringLiteral("platform/ado"));
        folders.removeAll(QStringLiteral("CommonFiles/target"));
        return folders;
    }();
    static const std::vector<FolderRule> rules{
        {"CommonFiles/foundation", {}},
        {"platform/ado", {"CommonFiles/foundation"}},
        {"platform/xml", {"CommonFiles/foundation"}},
        {"platform/help", {"CommonFiles/foundation"}},
        {"platform/service", {"CommonFiles/foundation"}},
        {"platform/zip", {"CommonFiles/foundation"}},
        {"CommonFiles/config", config},
        {"CommonFiles/target", target},
        {"CommonFiles/collector", collector},
        {"CommonFiles/stats", stats},
        {"custom", custom},
        {"CommonFiles/import", import},
        {"CommonFiles/startup", startup},
        {"CommonFiles/monitoring", service},
        {"CommonFiles/service", service + QStringList{"CommonFiles/monitoring"}},
        {"CommonFiles/settings", service},
        {"CommonFiles/importchoices", service},
        {"CommonFiles/inspect", service + QStringList{"CommonFiles/settings"}},
        {"CommonFiles/upload", service},
        {"CommonFiles/explain", service},
        {"CommonFiles/charts", top},
        {"CommonFiles/chartview", {"CommonFiles/charts"}, true},
        {"CommonFiles/cli", top + QStringList{"CommonFiles/charts"}},
        {"CommonFiles/ui", windows + QStringList{"CommonFiles/charts", "CommonFiles/chartview"}, true},
        {"app",
         top +
             QStringList{"CommonFiles/charts", "CommonFiles/chartview", "CommonFiles/cli", "CommonFiles/ui"},
         true},
        // Not installed: the reference databases build on the layers up to the source reader, the
        // benchmarks and the tests on anything.
        {"fixtures", import},
        {"bench", {"*"}, true},
        {"tests", {"*"}, true},
        {"tools", {"*"}, true},
    };
    return rules;
}
