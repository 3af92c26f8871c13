#pragma once

#include <QString>

#include <vector>

class QTXConfiguration;

// The additional-information field map as the "Advanced Configuration : Additional Info" dialog
// edits it: the write switch, the logging switch and one row per map entry (enabled, source field
// id, target field id). A target field may receive one source field at most.
class AInfoSettings {
public:
    static constexpr int RowCount = 512;
    static constexpr const char* EmptyFieldsTitle = "VALIDATION ERROR : Empty Fields detected";
    static constexpr const char* DuplicateTitle = "VALIDATION ERROR : Duplicate Entries detected";

    struct Row {
        bool enabled = false;
        QString sourceId;
        QString targetId;
    };

    bool enabled = false;
    bool logNumberWrites = false;
    std::vector<Row> rows = std::vector<Row>(RowCount);

    // Defines TARGET\AINFO with its defaults: ENABLED and LOGNUMBERWRITES "FALSE", then for each
    // entry ENABLED "FALSE", TARGETID and SOURCEID empty. Keys already defined keep their values.
    static void DefineTree(QTXConfiguration& config);

    // Fills the fields from the store; false when a key of the subtree is not defined.
    bool Load(const QTXConfiguration& config);

    struct Problem {
        QString title; // empty when the map is sound
        QString text;
    };
    // The first problem of the enabled rows: a row whose trimmed source or target id is empty,
    // then a target id that two enabled rows share (ids compared trimmed and in upper case, as the
    // navigator keeps them). Disabled rows are never checked.
    Problem Validate() const;

    // Validates, then stores both switches and every row ("TRUE"/"FALSE", the ids as typed).
    // Nothing is stored when validation fails (problem set) or a key is not defined (problem
    // empty); returns false then.
    bool Apply(QTXConfiguration& config, Problem& problem) const;

    // The key of entry n's field: TARGET\AINFO\MAP<n>\<field>.
    static QString EntryKey(int n, const QString& field);
};
