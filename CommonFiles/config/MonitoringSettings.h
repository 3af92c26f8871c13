#pragma once

#include <QString>

#include <cstdint>

class QTXConfiguration;

// How the collector lets itself be watched, read from the keys under OPTIONS\MONITORING. The group
// stays out of a configuration file until an operator sets one of its keys; until then every
// value is its default, and the defaults open no port.
struct MonitoringSettings {
    enum class Journal { Auto, Yes, No };

    std::uint16_t httpPort = 0; // the service's HTTP listener; 0: none
    QString httpAddress = QStringLiteral("127.0.0.1");
    // A source reading older than this, at the least two schedule intervals, makes a source frozen.
    int frozenAfterMinutes = 120;
    // The log's lines also go to the systemd journal: Auto when the process runs under systemd.
    Journal systemdJournal = Journal::Auto;

    static constexpr int LongestMinutes = 525600; // a year

    // Defines the group's keys with their defaults.
    static void DefineTree(QTXConfiguration& config);
    // Why `value` cannot be stored under `key` ("" when it can, and for a key of another group).
    static QString Refusal(const QString& key, const QString& value);
};

// The group's settings; a key that is not defined, or holds what Refusal would refuse, gives its
// default.
MonitoringSettings ReadMonitoringSettings(const QTXConfiguration& config);
