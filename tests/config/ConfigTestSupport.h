#pragma once

#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "platform/xml/XmlElement.h"
#include "tests/support/TempDir.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// A real text log in a temporary folder, and the messages it wrote.
using TestLog = ScratchLog;

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void collectPaths(const XmlElement& parent, const QString& prefix, QStringList& out) {
    for (const XmlElement& child : parent.children()) {
        const QString path = prefix.isEmpty() ? child.name() : prefix + QLatin1Char('\\') + child.name();
        out.append(path);
        collectPaths(child, path, out);
    }
}

// The element paths below the data element of a configuration file, in document order; the file
// is read with the XML layer, not with the store under test.
inline QStringList elementPathsOfFile(const QString& path) {
    XmlElement root;
    if (!root.LoadXmlFile(path)) return {QStringLiteral("unreadable: ") + root.lastError()};
    QStringList out;
    collectPaths(root.firstChild(QStringLiteral("data")), QString(), out);
    return out;
}

// The value of a key as the file holds it (own text of the deepest element); "<missing>" when absent.
inline QString valueInFile(const XmlElement& data, const QString& key) {
    XmlElement cur = data;
    for (const QString& segment : key.split(QLatin1Char('\\'))) {
        cur = cur.firstChild(segment);
        if (cur.isNull()) return QStringLiteral("<missing>");
    }
    return cur.text();
}
