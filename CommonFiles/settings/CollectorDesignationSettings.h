#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QList>
#include <QString>

#include <cstdint>

class QTXConfiguration;

// Which collector registered in the target (a g2_server row of this product) this program
// instance is, as the "Collector Configuration" dialog chooses it. The first entry stands for no
// collector (id 0); each further entry keeps the collector's version text for the check on apply.
class CollectorDesignationSettings {
public:
    static constexpr const char* NotYetAssigned = "{{{    Not yet assigned    }}}";
    static constexpr const char* DesignatedLine = "This Collector is now designated as : ";

    struct Entry {
        QString name;
        std::int32_t id = 0;
        QString version;
    };

    QList<Entry> entries{{QString::fromLatin1(NotYetAssigned), 0, QString()}};
    int selected = 0;

    // Lists this product's collectors from the target's root database, by name, and selects the
    // configured one (the first entry when none matches). A failure to reach the target or read the
    // list is shown and leaves what could be filled; false then.
    bool Load(const QTXConfiguration& config, const ShowSettingsMessage& show);

    // Stores the selected id ("0" for the first entry), checks a chosen collector's version
    // against the program's (which warns on a difference) and tells the activity list, not the
    // text log, which collector this now is.
    void Apply(QTXConfiguration& config);

private:
    void selectConfigured(const QTXConfiguration& config);
};
