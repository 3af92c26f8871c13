/*
 * Parses the explain command line, asks SlotExplainer for the story of one stored value, and
 * prints it as text or as indented JSON. It can also write that value's chart to an SVG file.
 * Options may come in any order among the two positional arguments. Every argument is checked
 * before startUp runs, so bad usage never reads the configuration. When the explanation has an
 * error, the held log lines are flushed before the result, and the exit status is 1.
 */
#include "CommonFiles/cli/ExplainCommand.h"

#include "CommonFiles/charts/ExplainChart.h"
#include "CommonFiles/cli/ChartModule.h"
#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/OleDate.h"

#include <QDir>
#include <QJsonDocument>

int ExplainCommand::run(const QStringList& args) {
    bool json = false;
    QString svg;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--svg")) {
            // --svg as the last argument, or followed by an empty string, is bad usage rather than
            // a chart with no file.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return badUsage(QStringLiteral("--svg needs a file"));
            svg = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return badUsage(QStringLiteral("unknown option for explain: ") + a);
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 2) return badUsage(QStringLiteral("explain needs FACILITY~ID and DATE"));
    QString facility;
    std::int32_t varId = 0;
    if (!SlotExplainer::ParseVariable(positional[0], facility, varId))
        return badUsage(QStringLiteral("not a variable (FACILITY~ID): ") + positional[0]);
    double date = 0;
    if (!OleDate::parse(positional[1], date)) return badUsage(notADate(positional[1]));

    if (!startUp(Access::Reads)) return 1;
    const SlotExplanation x = SlotExplainer().Explain(facility, varId, date);
    if (x.error != SlotExplanation::Error::None) {
        // What the log says about it (a driver's message, say) first.
        mirror().flush();
        // With --json an error still prints the JSON document on stdout, and then the error line
        // through err.
        if (json)
            out(QString::fromUtf8(QJsonDocument(ExplainFormat::toJson(x)).toJson(QJsonDocument::Indented))
                    .trimmed());
        err(QStringLiteral("error: ") + ExplainFormat::toText(x));
        return 1;
    }
    if (json)
        out(QString::fromUtf8(QJsonDocument(ExplainFormat::toJson(x)).toJson(QJsonDocument::Indented))
                .trimmed());
    else
        out(ExplainFormat::toText(x));
    if (svg.isEmpty()) return 0;
    // The explanation is out already: a chart that cannot be written loses nothing else.
    QString why;
    // The chart is built from the same explanation that was just printed, so its failure only
    // changes the exit status.
    if (!ChartModule::WriteSvg(ExplainChart::Build(x), svg, why)) {
        err(QStringLiteral("error: the chart could not be written to ") + QDir::toNativeSeparators(svg) +
            QStringLiteral(": ") + why);
        return 1;
    }
    return 0;
}
