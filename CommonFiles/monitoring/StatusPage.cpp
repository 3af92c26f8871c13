/*
 * Builds the status page as one self-contained HTML document: an embedded style sheet, the verdict
 * line, then the service, problem, facility, variable and last-run sections, the log tail, and a
 * footer. Each section helper returns a finished HTML fragment, which Render joins in a fixed
 * order. Text from the journal, the verdict and the log passes through esc before it reaches the
 * markup, so a stored value cannot add tags. Journal dates are shown as stored; only the service
 * times and the "as of" time are formatted here.
 */
#include "CommonFiles/monitoring/StatusPage.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/monitoring/FreshnessSnapshot.h"
#include "CommonFiles/monitoring/HealthCheck.h"
#include "CommonFiles/monitoring/ServiceState.h"

#include <QString>

namespace {

// The style sits inline in the page. The verdict paragraph's class is the state name, so it is
// coloured only when that name matches one of the .OK, .WARNING, .CRITICAL or .UNKNOWN rules.
const char* const Style = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .4em 0; }
h2 { font-size: 1.1em; margin: 1.4em 0 .4em 0; border-bottom: 1px solid #ccc; }
.verdict { padding: .6em 1em; border-radius: 4px; font-weight: bold; }
.OK { background: #d8f0d8; } .WARNING { background: #fff0c0; } .CRITICAL { background: #f8d0d0; }
.UNKNOWN { background: #e0e0e0; }
table { border-collapse: collapse; font-size: .9em; }
th, td { text-align: left; padding: .25em .8em .25em 0; border-bottom: 1px solid #e4e4e4; }
td.bad { color: #a00000; font-weight: bold; } td.good { color: #006000; }
pre { background: #fff; border: 1px solid #ddd; padding: .6em; font-size: .85em; overflow-x: auto; }
)";

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// An empty value shows as "-" so a missing date leaves no blank cell. cls, when given, is "bad" or
// "good", matching the td rules in the style.
QString cell(const QString& text, const char* cls = nullptr) {
    return (cls ? QStringLiteral("<td class=\"") + QLatin1String(cls) + QStringLiteral("\">")
                : QStringLiteral("<td>")) +
           esc(text.isEmpty() ? QStringLiteral("-") : text) + QStringLiteral("</td>");
}

// This opens the table and writes its header row; each caller adds the rows and closes the table.
QString header(const QStringList& columns) {
    QString row = QStringLiteral("<table><tr>");
    for (const QString& c : columns)
        row += QStringLiteral("<th>") + esc(c) + QStringLiteral("</th>");
    return row + QStringLiteral("</tr>\n");
}

QString serviceSection(const HealthCheck& health, const ServiceState& service) {
    QString out = QStringLiteral("<h2>Service</h2><table>");
    // The first matching state wins: not running, then importing, then stopped scheduling. For
    // example, running with no import and scheduling off shows "stopped scheduling".
    const QString state = !service.running      ? QStringLiteral("not running")
                          : service.importing   ? QStringLiteral("importing")
                          : !service.scheduling ? QStringLiteral("stopped scheduling")
                                                : QStringLiteral("waiting for the next import");
    out += QStringLiteral("<tr><th>State</th>") + cell(state) + QStringLiteral("</tr>");
    // The start time shows only while an import is under way, even if the service still reports
    // one.
    if (service.importing && service.importStarted)
        out += QStringLiteral("<tr><th>Import started</th>") +
               cell(OleDate::toMmDdYyyyHhNnSs(*service.importStarted)) + QStringLiteral("</tr>");
    if (service.nextImport)
        out += QStringLiteral("<tr><th>Next import</th>") +
               cell(OleDate::toMmDdYyyyHhNnSs(*service.nextImport)) + QStringLiteral("</tr>");
    out += QStringLiteral("<tr><th>Last import that succeeded</th>") +
           cell(health.lastSuccessfulRun() ? OleDate::toMmDdYyyyHhNnSs(*health.lastSuccessfulRun())
                                           : QString()) +
           QStringLiteral("</tr><tr><th>Imports failed in a row</th>") +
           cell(QString::number(health.failedRunsInRow()), health.failedRunsInRow() > 0 ? "bad" : nullptr) +
           QStringLiteral("</tr></table>\n");
    return out;
}

QString problemSection(const HealthCheck& health) {
    // With no problems, the whole section, heading included, is left out.
    if (health.problems().isEmpty()) return QString();
    QString out = QStringLiteral("<h2>Problems</h2><ul>");
    for (const HealthCheck::Problem& p : health.problems())
        out += QStringLiteral("<li>") + esc(p.text) + QStringLiteral("</li>");
    return out + QStringLiteral("</ul>\n");
}

QString facilitySection(const HealthCheck& health) {
    QString out = QStringLiteral("<h2>Facilities</h2>") +
                  header({QStringLiteral("Facility"), QStringLiteral("Name"), QStringLiteral("Last run date"),
                          QStringLiteral("Moved on"), QStringLiteral("Last complete import"),
                          QStringLiteral("Failed in a row"), QStringLiteral("State")});
    // Each facility takes one row. A missing name or date shows as "-", and the State column
    // follows the verdict's stalled flag.
    for (const HealthCheck::FacilityState& f : health.facilities())
        out += QStringLiteral("<tr>") + cell(f.row.facility) + cell(f.row.name) + cell(f.row.lastRun) +
               cell(f.row.advanced) + cell(f.row.lastSuccess) + cell(QString::number(f.row.failures)) +
               (f.stalled ? cell(QStringLiteral("stalled"), "bad") : cell(QStringLiteral("fresh"), "good")) +
               QStringLiteral("</tr>\n");
    return out + QStringLiteral("</table>\n");
}

QString variableSection(const HealthCheck& health) {
    QString out = QStringLiteral("<h2>Variables</h2>") +
                  header({QStringLiteral("Variable"), QStringLiteral("Name"), QStringLiteral("Source"),
                          QStringLiteral("Newest reading"), QStringLiteral("Value changed"),
                          QStringLiteral("Newest slot written"), QStringLiteral("State")});
    for (const HealthCheck::VariableState& v : health.variables())
        out += QStringLiteral("<tr>") + cell(v.row.facility + QLatin1Char('~') + QString::number(v.row.id)) +
               cell(v.row.name) + cell(v.row.tag) + cell(v.row.newestReading) + cell(v.row.valueChanged) +
               cell(v.row.newestSlot) +
               (v.frozen ? cell(QStringLiteral("frozen"), "bad") : cell(QStringLiteral("fresh"), "good")) +
               QStringLiteral("</tr>\n");
    return out + QStringLiteral("</table>\n");
}

QString runSection(const FreshnessSnapshot& snapshot) {
    QString out = QStringLiteral("<h2>Last runs</h2>") +
                  header({QStringLiteral("Run"), QStringLiteral("Started"), QStringLiteral("Ended"),
                          QStringLiteral("Mode"), QStringLiteral("Origin"), QStringLiteral("Written"),
                          QStringLiteral("Outcome")});
    for (const RunJournalReader::Run& r : snapshot.lastRuns)
        out += QStringLiteral("<tr>") + cell(QString::number(r.id)) + cell(r.started) + cell(r.ended) +
               cell(r.mode) + cell(r.origin) + cell(QString::number(r.written)) +
               cell(r.status(), r.status() == QLatin1String("succeeded") ? "good" : "bad") +
               QStringLiteral("</tr>\n");
    return out + QStringLiteral("</table>\n");
}

} // namespace

QByteArray StatusPage::Render(const FreshnessSnapshot& snapshot, const HealthCheck& health,
                              const ServiceState& service, const QStringList& logTail) {
    const QString state = HealthCheck::StateName(health.state());
    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<title>K48213 collector: ") +
                   state + QStringLiteral("</title><style>") + QLatin1String(Style) +
                   QStringLiteral("</style></head><body>\n<h1>K48213 collector</h1>\n<p class=\"verdict ") +
                   state + QStringLiteral("\">") + esc(health.Lines().first()) + QStringLiteral("</p>\n");
    page += serviceSection(health, service) + problemSection(health) + facilitySection(health) +
            variableSection(health) + runSection(snapshot);
    page +=
        QStringLiteral("<h2>Log</h2><pre>") + esc(logTail.join(QLatin1Char('\n'))) +
        QStringLiteral("</pre>\n<p>As of ") + esc(OleDate::toMmDdYyyyHhNnSs(health.now())) +
        QStringLiteral(". Also: <a href=\"/metrics\">/metrics</a>, <a href=\"/healthz\">/healthz</a>.</p>\n"
                       "</body></html>\n");
    return page.toUtf8();
}
