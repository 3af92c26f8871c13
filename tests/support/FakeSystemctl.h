#pragma once

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// A stand-in for systemd's systemctl, put first on PATH while it lives: it keeps each unit's
// properties in a file of its own folder, answers `show` from it (an unknown unit is
// "not-found", as systemd answers), lets start, stop, freeze and thaw change them, and records
// every command line. setMode makes it answer as a machine without systemd ("nomanager") or as
// a refused query ("fail").
class FakeSystemctl {
public:
    FakeSystemctl() : oldPath_(qgetenv("PATH")) {
        QDir().mkpath(dir_.file("units"));
        const QString script = dir_.file("systemctl");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(R"SH(#!/bin/sh
d="$(dirname "$0")"
echo "$*" >> "$d/calls"
mode="$(cat "$d/mode" 2>/dev/null)"
case "$mode" in
  nomanager)
    echo "System has not been booted with systemd as init system (PID 1). Can't operate." >&2
    echo "Failed to connect to bus: Host is down" >&2
    exit 1 ;;
  fail)
    echo "Failed to get properties: Access denied" >&2
    exit 1 ;;
  garbled)
    echo "nothing of use"
    exit 0 ;;
esac
for a; do unit="$a"; done
f="$d/units/$unit"
set_prop() { grep -v "^$1=" "$f" > "$f.new"; echo "$1=$2" >> "$f.new"; mv "$f.new" "$f"; }
case "$1" in
  show)
    if [ -f "$f" ]; then cat "$f"
    else printf 'LoadState=not-found\nActiveState=inactive\nSubState=dead\nFreezerState=running\n'; fi ;;
  start|stop|freeze|thaw)
    [ -f "$f" ] || { echo "Unit $unit not found." >&2; exit 5; }
    [ -f "$d/refuse" ] && { echo "Access denied" >&2; exit 4; }
    case "$1" in
      start) set_prop ActiveState active; set_prop SubState running ;;
      stop) set_prop ActiveState inactive; set_prop SubState dead ;;
      freeze) set_prop FreezerState frozen ;;
      thaw) set_prop FreezerState running ;;
    esac ;;
  *) exit 1 ;;
esac
)SH");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + oldPath_);
    }
    ~FakeSystemctl() { qputenv("PATH", oldPath_); }

    // A unit systemd knows, in the given state.
    void setUnit(const QString& unit, const QString& active,
                 const QString& freezer = QStringLiteral("running")) {
        QFile f(dir_.file("units/" + unit));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("LoadState=loaded\nActiveState=%1\nSubState=x\nFreezerState=%2\n")
                    .arg(active, freezer)
                    .toUtf8());
    }
    QString property(const QString& unit, const QString& key) const {
        QFile f(dir_.file("units/" + unit));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
        return QString();
    }
    void setMode(const QString& mode) { write("mode", mode.toUtf8()); }
    void refuseControls() { write("refuse", "1"); }
    void allowControls() { QFile::remove(dir_.file("refuse")); }
    QStringList calls() const {
        QFile f(dir_.file("calls"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void write(const char* name, const QByteArray& content) {
        QFile f(dir_.file(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
    }

    TempDir dir_;
    QByteArray oldPath_;
};
