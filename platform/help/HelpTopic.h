#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The program's help: one HTML page per topic, help/<topic>.html. The folder is looked for in
// the application folder, then beside the executable, then in the installed help directory
// (K48213_HELP_DIR, fixed at build time); the first that holds the topic's page serves it.

// Shows a help page; true when it could be shown. The interactive program installs its own help
// window; without one the page goes to the desktop's browser (xdg-open). An empty function
// restores the default.
using HelpOpener = std::function<bool(const QString& filePath)>;
void SetHelpOpener(HelpOpener opener);

// The folders searched for help pages, in order.
QStringList HelpFolders();
// The installed help directory the build was configured with.
QString InstalledHelpFolder();

// The path of <topic>.html in the first help folder that has it, else where the application
// folder would have it; empty when the topic is not a plain name (a path, "..", blanks only), so a
// topic can never open a file outside the help folders.
QString HelpTopicFile(const QString& topic);

// Opens the topic's page. False when the topic is not a plain name, no help folder has its page,
// or the page could not be shown; the caller then reports "Unable to display help" with
// HelpTopicProblem's words.
bool ShowHelpTopic(const QString& topic);

// Why the topic's page cannot be shown, for an operator: not a page name, or the page is in none
// of the help folders (each folder searched named, one a line), or it is there but could not be
// shown (its viewer failed).
QString HelpTopicProblem(const QString& topic);
