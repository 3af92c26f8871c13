#include "CommonFiles/cli/ExplainCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/explain/ExplainFormat.h"
#include "CommonFiles/explain/SlotExplainer.h"
#include "CommonFiles/foundation/OleDate.h"

#include <QJsonDocument>

int ExplainCommand::run(const QStringList& args) {
    bool json = false;
    QStringList positional;
    for (const QString& a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1String("--")))
            return badUsage(QStringLiteral("unknown option for explain: ") + a);
        else
            positional.append(a);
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
    return 0;
}
