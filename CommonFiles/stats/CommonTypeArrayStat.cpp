/*
 * Reduces one slot's readings to a single numeric or text statistic. AddRecord writes each reading
 * into the trailing empty element of samples_ and appends a new empty one. ReturnStatNumericValue
 * or ReturnStatTextValue then resets that pass's totals and runs ApplySampleFilters, which applies
 * the range limits and the filter condition to each element. Each reading that passes goes into
 * AccumulateNumeric or AccumulateText, and ComputeNumericStatistic or ComputeTextStatistic picks
 * the requested figure from the totals. An optional StatObserver is told each reading's fate, the
 * numeric result and any AppError the numeric statistic raises. Init must run before a new slot's
 * readings are added.
 */
#include "CommonFiles/stats/CommonTypeArrayStat.h"

#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"

#include <cmath>
#include <new>
#include <optional>

namespace {

// Log verbosities: pass start and result at 7, each reading at 8, the running totals after every
// numeric fold at 9.
constexpr int TraceLevel = 7;
constexpr int DetailLevel = 8;
constexpr int TotalsLevel = 9;

enum class FilterOperator { Equal, Less, LessOrEqual, Greater, GreaterOrEqual, NotEqual, CyclesTo, Unknown };

// Compared after upper-casing, so "cyclesto" also matches; any other text gives Unknown, which
// rejects every reading of a filtered pass.
FilterOperator parseOperator(const Variant& op) {
    const QString s = op.toText().toUpper();
    if (s == QLatin1String("=")) return FilterOperator::Equal;
    if (s == QLatin1String("<")) return FilterOperator::Less;
    if (s == QLatin1String("<=")) return FilterOperator::LessOrEqual;
    if (s == QLatin1String(">")) return FilterOperator::Greater;
    if (s == QLatin1String(">=")) return FilterOperator::GreaterOrEqual;
    if (s == QLatin1String("<>")) return FilterOperator::NotEqual;
    if (s == QLatin1String("CYCLESTO")) return FilterOperator::CyclesTo;
    return FilterOperator::Unknown;
}

QString dateText(double d) {
    return Variant::fromDate(d).toText();
}

QString numberText(double d) {
    return Variant::numberText(d);
}

// "The value as text is empty" without formatting a number per reading: only empty, null and an
// empty text have an empty text.
bool textIsEmpty(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        return true;
    case Variant::Type::Text:
        return v.toText().isEmpty();
    default:
        return false;
    }
}

} // namespace

// The array starts with its trailing empty element, which AddRecord writes into; samples_.back()
// needs it.
CommonTypeArrayStat::CommonTypeArrayStat() {
    samples_.emplace_back();
    refreshVerbosity();
}

void CommonTypeArrayStat::refreshVerbosity() {
    verbosity_ = AppLog().Verbosity();
}

void CommonTypeArrayStat::trace(const QString& text, int level) {
    AppLog().WriteLog(text, level);
}

void CommonTypeArrayStat::Init() {
    // clear() keeps the capacity, so a reader reusing this object for slot after slot does not
    // reallocate once the largest slot has been seen.
    samples_.clear();
    // The trailing element is restored at once, because AddRecord writes through samples_.back()
    // and an empty vector has none.
    samples_.emplace_back();
    refreshVerbosity();
    totals_ = RunningTotals{};
    textTotals_ = TextTotals{};
}

bool CommonTypeArrayStat::AddRecord(const Variant& recDate, const Variant& RecResult,
                                    const Variant& FilterResult) {
    double when = 0.0;
    // Dates and numbers are taken as day counts directly. A text is used only when it parses as a
    // date, and anything else keeps 0.0.
    switch (recDate.type()) {
    case Variant::Type::Date:
    case Variant::Type::Double:
    case Variant::Type::Integer:
        when = recDate.toDouble();
        break;
    case Variant::Type::Text:
        if (recDate.isDate()) when = recDate.toDate();
        break;
    default:
        break;
    }
    return AddRecord(when, RecResult, FilterResult);
}

bool CommonTypeArrayStat::AddRecord(double recDate, const Variant& RecResult, const Variant& FilterResult) {
    // Called for every reading: the verbosity is asked once, not before each trace line.
    const bool detail = traceOn(DetailLevel);
    try {
        if (detail) trace(QStringLiteral("Adding element to array"), DetailLevel);

        // The reading goes into the trailing element, and emplace_back below appends a fresh one.
        // Readings therefore occupy 0..size-2.
        SourceReading& reading = samples_.back();
        reading.TimeDate = recDate;
        // Assigned in place, not through a temporary: this runs for every reading.
        if (RecResult.isNull())
            reading.Data = Variant();
        else
            reading.Data = RecResult;
        if (filtered_ && !FilterResult.isNull())
            reading.FilterResult = FilterResult;
        else
            reading.FilterResult = Variant();

        if (detail)
            trace("Elements added to array: " + dateText(reading.TimeDate) + ", " + reading.Data.toText() +
                      ", " + reading.FilterResult.toText(),
                  DetailLevel);

        // If this throws bad_alloc the vector is unchanged, so the element just filled is still
        // the last one and is blanked after the catch.
        samples_.emplace_back();

        if (detail)
            trace("Data Array now has: " + QString::number(samples_.size() - 1) + " element(s)", DetailLevel);
        return true;
    } catch (const AppError& e) {
        if (traceOn(DetailLevel))
            trace("Unexpected error occured in CommonTypeArrayStat.AddRecord() : " + e.text(), DetailLevel);
    } catch (const std::bad_alloc&) {
        if (traceOn(DetailLevel))
            trace(QStringLiteral(
                      "Unexpected error occured in CommonTypeArrayStat.AddRecord() : 7 - Out of memory"),
                  DetailLevel);
    }
    // The reading written into the trailing element must not count as added.
    samples_.back() = SourceReading{};
    return false;
}

// Refreshing verbosity here lets a change in the log level take effect for each slot. Only an
// AppError from ComputeNumericStatistic reaches the observer's onFailure; anything raised while
// filtering propagates without it.
Variant CommonTypeArrayStat::ReturnStatNumericValue() {
    refreshVerbosity();
    Variant result = Variant::null();
    if (traceOn(TraceLevel)) trace(QStringLiteral("Begin parsing cached array"), TraceLevel);
    ApplySampleFilters(Pass::Numeric);
    DumpDiagnostics(TraceLevel);
    try {
        result = ComputeNumericStatistic();
    } catch (const AppError& e) {
        if (observer_) observer_->onFailure(sourceStatistic_.toText(), e.description());
        throw;
    }
    if (traceOn(TraceLevel)) trace("Value to return: " + result.toText(), TraceLevel);
    return result;
}

// Unlike the numeric pass, this writes no diagnostic dump and tells the observer nothing.
Variant CommonTypeArrayStat::ReturnStatTextValue() {
    refreshVerbosity();
    Variant result = Variant::null();
    if (traceOn(TraceLevel)) trace(QStringLiteral("Begin parsing cached array"), TraceLevel);
    ApplySampleFilters(Pass::Text);
    result = ComputeTextStatistic();
    if (traceOn(TraceLevel)) trace("Value to return: " + result.toText(), TraceLevel);
    return result;
}

// Used by Difference to turn a decimal logarithm into a whole exponent.
double CommonTypeArrayStat::RoundHalfUp(double x) {
    return Variant::roundHalfEven(x + 0.5);
}

// Example of a roll-over: first 9500, last 200 gives d = -9300. log10(9500) is about 3.98, and
// adding 0.5 and rounding gives 4, so the result is 10000 - 9500 + 200 = 700. Without a drop the
// plain difference is returned.
double CommonTypeArrayStat::Difference(double first, double last) {
    double d = last - first;
    if (d < 0.0) {
        // A counter that rolled over: its modulus is the power of ten above the first value.
        if (!(first > 0.0))
            throw AppError(AppError::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        const double n = RoundHalfUp(std::log(first) / std::log(10.0));
        d = std::pow(10.0, n) - first + last;
    }
    return d;
}

// Runs for each observed reading. The TIME argument is parsed again on every call rather than
// taken from the pass.
StatObserver::Totals CommonTypeArrayStat::seenTotals() const {
    const RunningTotals& t = totals_;
    StatObserver::Totals seen;
    seen.count = t.count;
    seen.sum = t.sum;
    seen.first = t.first;
    seen.last = t.last;
    seen.minimum = t.minimum;
    seen.maximum = t.maximum;
    seen.inventory = t.inventory;
    seen.above = t.above;
    seen.below = t.below;
    seen.equal = t.equal;
    seen.threshold =
        sourceStatistic_.toText().startsWith(QLatin1String("TIME")) ? ParseStatisticArgument() : 0.0;
    return seen;
}

// Per element the tests run in order: range limits (numeric values only), then the filter
// condition, then folding. The first failing test decides the fate reported. The loop also visits
// the trailing empty element, but its empty value or empty filter value stops it before any
// folding.
void CommonTypeArrayStat::ApplySampleFilters(Pass pass) {
    // Each pass folds the array afresh: asking twice for a statistic of the same readings must
    // not count them twice.
    if (pass == Pass::Numeric)
        totals_ = RunningTotals{};
    else
        textTotals_ = TextTotals{};

    const bool filtered = filtered_;
    // Parsed once per pass; an unfiltered pass never looks at the operator.
    const FilterOperator op = filtered ? parseOperator(filterOp_) : FilterOperator::Unknown;
    // Converted on first use, so a filter value that is not a number only fails a pass that
    // actually compares with it.
    std::optional<double> filterValue;
    auto value = [&]() -> double {
        if (!filterValue) filterValue = filterValue_.toDouble();
        return *filterValue;
    };
    // Only a numeric TIME statistic compares with an argument; for example, "TIMEGT(5)" gives 5.
    // Every other statistic uses 0.
    const double threshold =
        (pass == Pass::Numeric && sourceStatistic_.toText().startsWith(QLatin1String("TIME")))
            ? ParseStatisticArgument()
            : 0.0;

    // The range limits converted once, on first use (so a limit that is not a number fails only a
    // pass that compares with it, as when it was converted per reading).
    std::optional<double> low, high;
    const bool hasLow = !lowRangeFilter_.isNull(), hasHigh = !highRangeFilter_.isNull();

    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const SourceReading& r = samples_[i];
        // The text pass drops null values silently: no observer call.
        if (pass == Pass::Text && r.Data.isNull()) continue;

        // A Double is what nearly every reading is: numeric, with its number at hand.
        const bool isDouble = r.Data.isDouble();
        // A text or other non-numeric value skips both range limits and is judged only by the
        // filter and the NotNumeric test.
        const bool numeric = isDouble || r.Data.isNumeric();
        if (numeric) {
            const double x = isDouble ? r.Data.doubleValue() : r.Data.toDouble();
            if (hasLow) {
                if (!low) low = lowRangeFilter_.toDouble();
                // A limit excludes only values strictly beyond it: with a low limit of 10, a value
                // of 10 passes and 8 is BelowLowLimit.
                if (*low > x) {
                    observe(i, StatObserver::Fate::BelowLowLimit);
                    continue;
                }
            }
            if (hasHigh) {
                if (!high) high = highRangeFilter_.toDouble();
                if (x > *high) {
                    observe(i, StatObserver::Fate::AboveHighLimit);
                    continue;
                }
            }
        }

        if (filtered) {
            // A filtered pass needs a numeric filter value at the reading's own instant; an empty
            // or text one rejects the reading before the operator is looked at.
            if (r.FilterResult.isEmpty() || !r.FilterResult.isNumeric()) {
                observe(i, StatObserver::Fate::NoFilterValue);
                continue;
            }
            // A null comparison value matches nothing, whatever the operator.
            if (op == FilterOperator::Unknown || filterValue_.isNull()) {
                observe(i, StatObserver::Fate::FilterRejected);
                continue;
            }
            // Converted per reading, while the comparison value is converted once per pass by
            // value().
            const double f = r.FilterResult.toDouble();
            bool passes = false;
            switch (op) {
            case FilterOperator::Equal:
                passes = f == value();
                break;
            case FilterOperator::Less:
                passes = f < value();
                break;
            case FilterOperator::LessOrEqual:
                passes = f <= value();
                break;
            case FilterOperator::Greater:
                passes = f > value();
                break;
            case FilterOperator::GreaterOrEqual:
                passes = f >= value();
                break;
            case FilterOperator::NotEqual:
                passes = f != value();
                break;
            // Example with value 1 and filter values 0, 1, 1, 0, 1: only indices 1 and 4 pass. The
            // previous element is looked at even when that reading was itself rejected by a range
            // limit.
            case FilterOperator::CyclesTo: {
                // Only the reading at which the filter signal has just changed to the value.
                // Before the first element the signal counts as 0, and so does a missing value.
                bool previousIsValue = false;
                if (i == 0) {
                    // With value 0, index 0 never passes, because the signal before the first
                    // element already counts as 0.
                    previousIsValue = value() == 0.0;
                } else {
                    const Variant& prev = samples_[i - 1].FilterResult;
                    if (prev.isNumeric()) previousIsValue = prev.toDouble() == value();
                }
                passes = f == value() && !previousIsValue;
                break;
            }
            case FilterOperator::Unknown:
                break;
            }
            if (!passes) {
                observe(i, StatObserver::Fate::FilterRejected);
                continue;
            }
        }

        if (pass == Pass::Numeric) {
            // A Double is numeric and never empty, so it goes straight to folding without the
            // textIsEmpty test.
            if (isDouble) {
                const StatObserver::DeadBandEffect effect =
                    AccumulateNumeric(r.Data.doubleValue(), threshold);
                observe(i, StatObserver::Fate::Used, effect);
                continue;
            }
            // Empty, null and empty text, and any value that is not numeric, are reported but not
            // counted.
            if (textIsEmpty(r.Data) || !numeric) {
                observe(i, StatObserver::Fate::NotNumeric);
                continue;
            }
            observe(i, StatObserver::Fate::Used, AccumulateNumeric(r.Data.toDouble(), threshold));
        } else {
            // The text pass keeps non-numeric texts too; only empty ones are skipped, and they are
            // not reported.
            if (textIsEmpty(r.Data)) continue;
            AccumulateText(r.Data, r.TimeDate);
        }
    }
}

// t.last holds the previous used value until the end, so the drop test compares the new value with
// the last one folded. On the first reading last equals x, which means no drop.
StatObserver::DeadBandEffect CommonTypeArrayStat::AccumulateNumeric(double x, double threshold) {
    if (traceOn(DetailLevel)) trace("Current value from array: " + numberText(x), DetailLevel);

    RunningTotals& t = totals_;
    ++t.count;
    if (t.count == 1) {
        t.minimum = t.maximum = t.first = t.last = x;
        // Zeroed on the first reading as well as by the reset in ApplySampleFilters.
        t.inventory = t.above = t.below = t.equal = 0.0;
    } else {
        if (t.minimum > x) t.minimum = x;
        if (t.maximum < x) t.maximum = x;
    }
    t.sum += x;

    auto effect = StatObserver::DeadBandEffect::NoDrop;
    // Example: last 50, x 42, dead band 5. The drop of 8 exceeds 5, so inventory grows by 42, the
    // new value itself, not by the drop. With a null dead band every drop counts.
    if (t.last > x) {
        if (deadBand_.isNull() || (t.last - x) > deadBandValue()) {
            t.inventory += x;
            effect = StatObserver::DeadBandEffect::DropCounted;
        } else {
            effect = StatObserver::DeadBandEffect::DropWithinDeadBand;
        }
    }

    // Exactly one of the three counters grows per reading. For non-TIME statistics the threshold
    // is 0, so they count zero, positive and negative values.
    if (x == threshold) t.equal += 1.0;
    if (x > threshold) t.above += 1.0;
    if (x < threshold) t.below += 1.0;

    t.last = x;
    if (traceOn(TotalsLevel)) dumpRunningTotals(TotalsLevel);
    return effect;
}

// The search starts at index 4, past "TIME". Example: "TIMEGT(5)" has '(' at 6 and ')' at 8, so
// mid(7, 1) is "5". A missing parenthesis or an unparseable argument gives 0.
double CommonTypeArrayStat::ParseStatisticArgument() const {
    const QString s = sourceStatistic_.toText();
    const qsizetype open = s.indexOf(QLatin1Char('('), 4);
    if (open < 0) return 0.0;
    const qsizetype close = s.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0) return 0.0;
    double argument = 0.0;
    if (!Variant::parseNumber(s.mid(open + 1, close - open - 1), argument)) return 0.0;
    return argument;
}

Variant CommonTypeArrayStat::ComputeNumericStatistic() {
    QString s = sourceStatistic_.toText().toUpper();
    // Keeps "TIMEGT", "TIMELT" or "TIMEEQ" and drops the bracketed argument, which the pass
    // already used as its threshold.
    if (s.startsWith(QLatin1String("TIME"))) s = s.left(6);
    const RunningTotals& t = totals_;
    if (traceOn(DetailLevel))
        trace("Getting value for stat: " + sourceStatistic_.toText() + " for " + QString::number(t.count) +
                  " number of samples.",
              DetailLevel);

    Variant result = Variant::null();
    // With no accepted reading every statistic, DIFF included, stays null, and the observer is
    // still told of that null result.
    if (t.count >= 1) {
        if (s == QLatin1String("AVERAGE")) {
            result = Variant(t.sum / t.count);
        } else if (s == QLatin1String("TOTAL")) {
            result = Variant(t.sum);
        } else if (s == QLatin1String("MINIMUM")) {
            result = Variant(t.minimum);
        } else if (s == QLatin1String("MAXIMUM")) {
            result = Variant(t.maximum);
        } else if (s == QLatin1String("FIRST")) {
            result = Variant(t.first);
        } else if (s == QLatin1String("LAST")) {
            result = Variant(t.last);
        } else if (s == QLatin1String("DIFF")) {
            result = Variant(Difference(t.first, t.last));
        } else if (s == QLatin1String("RANGE")) {
            result = Variant(std::fabs(t.maximum - t.minimum));
        } else if (s == QLatin1String("TIMEGT")) {
            result = Variant(t.above);
        } else if (s == QLatin1String("TIMELT")) {
            result = Variant(t.below);
        } else if (s == QLatin1String("TIMEEQ")) {
            result = Variant(t.equal);
        } else if (s == QLatin1String("INVENTORY")) {
            result = Variant(t.inventory);
        } else if (s == QLatin1String("COUNT")) {
            // COUNT comes back as an integer; every other statistic is a double.
            result = Variant(static_cast<int>(t.count));
        } else {
            // An unknown name leaves the result null. It is logged at level 1, so it appears at
            // most verbosities.
            if (traceOn(1)) trace("Statistic not supported: " + s, 1);
        }
    }

    if (traceOn(DetailLevel)) trace("Value to return is: " + result.toText(), DetailLevel);
    if (observer_) observer_->onResult(s, seenTotals(), result);
    return result;
}

// The first kept value sets first, last, minimum and maximum and both times. Later values always
// update last, but they move minimum or maximum only when both they and the current extreme are
// numeric. A text first value therefore fixes both extremes and their times.
void CommonTypeArrayStat::AccumulateText(const Variant& value, double timestamp) {
    if (traceOn(DetailLevel))
        trace("Current value from array: " + value.toText() + ", date: " + dateText(timestamp), DetailLevel);

    TextTotals& t = textTotals_;
    ++t.count;
    if (t.count == 1) {
        t.first = t.last = value.toText();
        // The time of an extreme is stored as text in this fixed month-first layout, which MAXTIME
        // and MINTIME return as it stands.
        t.timeOfMaximum = t.timeOfMinimum = OleDate::format(timestamp, QStringLiteral("mm/dd/yyyy hh:mm:ss"));
        t.maximum = t.minimum = value;
        return;
    }
    t.last = value.toText();
    if (!value.isNumeric()) return;
    const double x = value.toDouble();
    // A strict comparison keeps the earliest time when the maximum value repeats; the same holds
    // for the minimum below.
    if (t.maximum.isNumeric() && x > t.maximum.toDouble()) {
        t.timeOfMaximum = OleDate::format(timestamp, QStringLiteral("mm/dd/yyyy hh:mm:ss"));
        t.maximum = value;
    }
    if (t.minimum.isNumeric() && t.minimum.toDouble() > x) {
        t.timeOfMinimum = OleDate::format(timestamp, QStringLiteral("mm/dd/yyyy hh:mm:ss"));
        t.minimum = value;
    }
}

// Compared without upper-casing: setSourceStatistic already stored the name in upper case.
Variant CommonTypeArrayStat::ComputeTextStatistic() {
    const QString s = sourceStatistic_.toText();
    const TextTotals& t = textTotals_;
    if (traceOn(DetailLevel))
        trace("Getting value for stat: " + s + " for " + QString::number(t.count) + " number of samples.",
              DetailLevel);

    Variant result = Variant::null();
    if (t.count >= 1) {
        if (s == QLatin1String("FIRST")) {
            result = Variant(t.first);
        } else if (s == QLatin1String("LAST")) {
            result = Variant(t.last);
        } else if (s == QLatin1String("COUNT")) {
            result = Variant(static_cast<int>(t.count));
        } else if (s == QLatin1String("MAXTIME")) {
            result = Variant(t.timeOfMaximum);
        } else if (s == QLatin1String("MINTIME")) {
            result = Variant(t.timeOfMinimum);
        } else {
            // Passed level 0 rather than checked against traceOn, unlike the other trace lines
            // here.
            trace("Unsupported Text Statistic " + s, 0);
        }
    }

    if (traceOn(DetailLevel)) trace("WhatTextValue to return is: " + result.toText(), DetailLevel);
    return result;
}

// Used for the totals dump of each numeric fold at level 9 and by DumpDiagnostics.
void CommonTypeArrayStat::dumpRunningTotals(int level) const {
    if (!traceOn(level)) return;
    const RunningTotals& t = totals_;
    trace(QStringLiteral("Last known running totals:"), level);
    trace("1. -- Sum: " + numberText(t.sum) + ", Number of Samples: " + QString::number(t.count), level);
    trace("2. -- First: " + numberText(t.first) + ", Last: " + numberText(t.last), level);
    trace("3. -- Max: " + numberText(t.maximum) + ", Min: " + numberText(t.minimum), level);
}

// Written before the numeric statistic is computed, so the totals shown are those of the pass just
// run.
void CommonTypeArrayStat::DumpDiagnostics(int level) const {
    if (!traceOn(level)) return;
    trace(QStringLiteral("1. VesDRAQ Parameters submitted:"), level);
    trace("2. -- Start Date: " + dateText(startdate_) + ", End Date: " + dateText(enddate_), level);
    trace("3. -- Source tag: " + sourceTag_.toText() + ", Source statistic: " + sourceStatistic_.toText(),
          level);
    trace("4. -- Filter Data tag: " + filterTag_.toText() + ", Filter Operator: " + filterOp_.toText() +
              ", Filter value: " + filterValue_.toText(),
          level);
    trace("5. -- Filter High Range: " + highRangeFilter_.toText() +
              ", Low Range: " + lowRangeFilter_.toText() + ", Deadband: " + deadBand_.toText(),
          level);
    dumpRunningTotals(level);
    trace(QStringLiteral("Array:"), level);
    // A size of one means only the trailing empty element is present, with no readings.
    if (samples_.size() <= 1) {
        trace(QStringLiteral("1. No values loaded into array"), level);
        return;
    }
    const bool filtered = filtered_;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const SourceReading& r = samples_[i];
        QString line = QString::number(i + 1) + "\t Date/time: \t" + dateText(r.TimeDate) +
                       "\t, Source Value: \t" + r.Data.toText();
        if (filtered) line += "\t, Filter Value: \t" + r.FilterResult.toText();
        trace(line, level);
    }
}
