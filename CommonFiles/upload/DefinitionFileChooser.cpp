/*
 * Turns pipe-separated description/pattern pairs into Qt's ";;"-joined filters; an unpaired
 * trailing part is dropped.
 */
#include "CommonFiles/upload/DefinitionFileChooser.h"

#include <QStringList>

QString QtFileDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(parts[i].trimmed() + " (" + parts[i + 1].trimmed() + ")");
    return filters.join(QStringLiteral(";;"));
}
