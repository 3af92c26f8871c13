#pragma once

#include <QByteArray>
#include <QString>

// The collector, locale and version ids of a definition package. They name folders under the
// application's temp folder and rows of the target, so each is checked before it is used.
struct DefinitionIds {
    QString collector;
    QString locale;
    QString version;

    // collector + "-" + locale + "-" + version: the directory name of the package's stored files.
    QString storedDirectory() const { return collector + "-" + locale + "-" + version; }
};

// Ids are short codes; anything longer is not one.
inline constexpr int MaxDefinitionIdLength = 64;

// The first field of a text file read as a free-format field: leading blanks skipped, then a
// quoted text up to its closing quote, or up to the first comma or line end with trailing blanks
// removed. False (and why) when the bytes are not UTF-8 text.
bool ReadFirstField(const QByteArray& bytes, QString& field, QString& problem);

// "" when the id can serve as a folder name and a key; otherwise what is wrong with it. what
// names the id in the text ("collector", "locale", "version").
QString DefinitionIdProblem(const QString& what, const QString& id);
