/*
 * Checks the three optional number fields, builds a CustomSource from every field, lets the source
 * validate itself, and then reads once as a double or as text. Each outcome becomes a
 * SettingsMessage made of text, box style and caption. Every failure, whatever its stage, gives an
 * Exclamation box with no caption, and only a successful read gets OkOnly with a "Double Result"
 * or "Text Result" caption.
 */
#include "CommonFiles/inspect/SourceReadTest.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "custom/CustomSource.h"

#include <exception>
#include <optional>

namespace {

// A number field: empty is no limit (null); a number is that number; anything else is refused.
std::optional<Variant> numberField(const QString& text) {
    // Whitespace-only text counts as empty, so " " means no limit.
    if (text.trimmed().isEmpty()) return Variant::null();
    double value = 0;
    if (!Variant::parseNumber(text, value)) return std::nullopt;
    return Variant(value);
}

} // namespace

// OLE dates count days, so the default range from 14 to 15 January is exactly one day (1.0).
SourceReadTest::SourceReadTest()
    : startDate(OleDate::fromParts(2002, 1, 14, 0, 0, 0)), endDate(OleDate::fromParts(2002, 1, 15, 0, 0, 0)) {
}

SettingsMessage SourceReadTest::Run(Read kind) const {
    // This table ties each caption to its text so the message names the field that failed. Its
    // order, high, low, dead band, is the order values[0..2] are given to the setters below.
    const struct {
        const char* caption;
        const QString& text;
    } numbers[] = {{HighRangeCaption, highRange}, {LowRangeCaption, lowRange}, {DeadBandCaption, deadBand}};
    Variant values[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<Variant> v = numberField(numbers[i].text);
        // The first field that is not a number stops the test before any source is created.
        if (!v)
            return {QStringLiteral("Input Validation Failed. '") + QString::fromLatin1(numbers[i].caption) +
                        QStringLiteral("' must be a number or left empty."),
                    SettingsBox::Exclamation,
                    {}};
        values[i] = *v;
    }
    try {
        CustomSource source;
        source.setSourceStatistic(statistic);
        source.setSourceTag(sourceTag);
        source.setStartdate(startDate);
        source.setEnddate(endDate);
        source.setFilterOp(Variant(filterOp));
        source.setFilterTag(Variant(filterTag));
        source.setFilterValue(Variant(filterValue));
        source.setHighRangeFilter(values[0]);
        source.setLowRangeFilter(values[1]);
        source.setDeadBand(values[2]);
        if (!source.Validate())
            return {QStringLiteral("Input Validation Failed. Try different input."),
                    SettingsBox::Exclamation,
                    {}};
        bool executionError = false;
        const Variant value = kind == Read::Double ? source.GetDoubleResult(executionError)
                                                   : source.GetTextResult(executionError);
        if (executionError)
            return {QStringLiteral("Unable to Connect To Source"), SettingsBox::Exclamation, {}};
        // A null value is shown as "[NULL]", which keeps it apart from an empty text result.
        return {value.isNull() ? QStringLiteral("[NULL]") : value.toText(), SettingsBox::OkOnly,
                kind == Read::Double ? QStringLiteral("Double Result") : QStringLiteral("Text Result")};
    } catch (const std::exception& e) {
        return {QStringLiteral("The source could not be read: ") + QString::fromLocal8Bit(e.what()),
                SettingsBox::Exclamation,
                {}};
    }
}
