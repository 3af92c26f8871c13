/*
 * Defines the configuration keys of the additional-information map and runs the map's cursor,
 * source record and transposition. LoadMap switches the map off, so EOF_Map is true at once and
 * TransposeSource2Result puts nothing.
 */
#include "CommonFiles/config/CommonAINFOnavigator.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <algorithm>

void CommonAINFOnavigator::DefineTree(QTXConfiguration& config) {
    const QString off = QStringLiteral("FALSE");
    config.DefineTree(Keys::AInfoEnabled, off);
    config.DefineTree(Keys::AInfoLogNumberWrites, off);
    for (int n = 1; n <= MapEntryCount; ++n) {
        // Entries are numbered 1 to 512, each under its own sub-key ending in a backslash, with
        // three keys apiece: 1536 keys plus the two switches.
        const QString entry = Keys::AInfoMapEntry + QString::number(n) + QLatin1Char('\\');
        config.DefineTree(entry + Keys::AInfoMapEnabled, off);
        config.DefineTree(entry + Keys::AInfoMapTargetId, QString());
        config.DefineTree(entry + Keys::AInfoMapSourceId, QString());
    }
}

void CommonAINFOnavigator::LoadMap() {
    // Writing additional information is not part of this release, whatever the settings say.
    mapEnabled_ = false;
}

void CommonAINFOnavigator::MoveFirst_Map() {
    // The cursor is 1-based; Current_Map reads entries_ at the cursor minus one.
    cursor_ = mapCount_ < 1 ? mapCount_ : 1;
}

void CommonAINFOnavigator::MoveNext_Map() {
    ++cursor_;
}

bool CommonAINFOnavigator::EOF_Map() const {
    return !mapEnabled_ || cursor_ > mapCount_;
}

QString CommonAINFOnavigator::Current_Map() const {
    if (EOF_Map() || cursor_ < 1 || cursor_ > entries_.size()) return {};
    return entries_[cursor_ - 1];
}

void CommonAINFOnavigator::SourceRecord_New() {
    sourceRecord_ = std::make_shared<SourceRecord>();
    // Twice the map's entry count, but never below 1: an empty map gives size 1.
    sourceRecord_->SetSize(std::max<std::int32_t>(1, 2 * mapCount_), 0, 0);
}

void CommonAINFOnavigator::SourceRecord_addTo(const QString& sourceFieldId, const QString& value) {
    const QString id = sourceFieldId.toUpper();
    if (!sourceRecord_ || id.isEmpty() || !sourceIds_.Exists(id)) return;
    sourceRecord_->setItem(id, value);
}

std::int32_t CommonAINFOnavigator::TransposeSource2Result(const std::shared_ptr<SourceRecord>& sourceRecord,
                                                          const QString& facilityId,
                                                          KeyedHash<QString>& result) const {
    Q_UNUSED(facilityId); // every facility shares the one map
    if (!mapEnabled_ || !sourceRecord) return 0;
    std::int32_t put = 0;
    for (const QString& id : entries_) {
        // Source fields never filled are skipped and not counted, so the result is the number of
        // values actually put.
        if (!sourceRecord->Exists(id)) continue;
        result.setItem(sourceIds_.item(id), sourceRecord->item(id));
        ++put;
    }
    return put;
}
