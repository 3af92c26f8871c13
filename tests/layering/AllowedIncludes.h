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
// A folder the table does not name is an error: a new folder gets its row here before it gets
// code. "*" admits every folder.
struct FolderRule {
    QString folder;
    QStringList mayInclude;
    bool widgets = false; // may include Qt Widgets headers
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
        {"CommonFiles/cli", top},
        {"CommonFiles/ui", windows, true},
        {"app", top + QStringList{"CommonFiles/cli", "CommonFiles/ui"}, true},
        // Not installed: the reference databases build on the layers up to the source reader, the
        // benchmarks and the tests on anything.
        {"fixtures", import},
        {"bench", {"*"}, true},
        {"tests", {"*"}, true},
        {"tools", {"*"}, true},
    };
    return rules;
}
