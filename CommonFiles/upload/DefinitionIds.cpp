/*
 * Reads the first comma-separated field of an id file and vets it as one plain name, since each id
 * later becomes a folder level below temp.
 */
#include "CommonFiles/upload/DefinitionIds.h"

#include <QStringDecoder>

bool ReadFirstField(const QByteArray& bytes, QString& field, QString& problem) {
    // Any invalid UTF-8 byte rejects the whole file rather than being replaced.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        problem = QStringLiteral("it is not UTF-8 text");
        return false;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    // A quoted field runs to the next quote, commas included, or to the end of the text when none
    // closes it, and is not trimmed.
    if (i < text.size() && text[i] == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
        field = close < 0 ? text.mid(i + 1) : text.mid(i + 1, close - i - 1);
        return true;
    }
    // Unquoted, the field ends at a comma or line break: "  abc ,x" gives "abc".
    qsizetype end = i;
    while (end < text.size() && text[end] != QLatin1Char(',') && text[end] != QLatin1Char('\r') &&
           text[end] != QLatin1Char('\n'))
        ++end;
    field = text.mid(i, end - i);
    while (!field.isEmpty() && (field.back() == QLatin1Char(' ') || field.back() == QLatin1Char('\t')))
        field.chop(1);
    return true;
}

QString DefinitionIdProblem(const QString& what, const QString& id) {
    if (id.isEmpty()) return QStringLiteral("The %1 id is empty.").arg(what);
    if (id.size() > MaxDefinitionIdLength)
        return QStringLiteral("The %1 id is longer than %2 characters.").arg(what).arg(MaxDefinitionIdLength);
    // Checked before slashes, so "a..b" is refused here as well.
    if (id.contains(QStringLiteral("..")) || id == QStringLiteral("."))
        return QStringLiteral("The %1 id '%2' holds '..' or is '.'.").arg(what, id);
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return QStringLiteral("The %1 id '%2' holds a slash.").arg(what, id);
    for (const QChar c : id)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return QStringLiteral("The %1 id holds a control character.").arg(what);
    return {};
}
