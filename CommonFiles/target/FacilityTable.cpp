#include "CommonFiles/target/FacilityTable.h"

#include "CommonFiles/foundation/Variant.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

QList<FacilityTable::Facility> FacilityTable::Read(const ado::Connection& root, const QString& onlyId) {
    ado::Command cmd;
    cmd.setActiveConnection(root);
    cmd.setCommandType(ado::adCmdText);
    if (onlyId.isEmpty()) {
        cmd.setCommandText(
            QStringLiteral("Select upper(filename),name from Facility order by upper(filename)"));
    } else {
        cmd.setCommandText(
            QStringLiteral("Select upper(filename),name from Facility where upper(filename) = ? "
                           "order by upper(filename)"));
        cmd.appendParameter(cmd.CreateParameter(QStringLiteral("p1"), ado::adVarWChar, ado::adParamInput, 0,
                                                Variant(onlyId.toUpper())));
    }
    ado::Recordset rs;
    rs.Open(cmd, ado::adOpenStatic, ado::adLockReadOnly);
    QList<Facility> facilities;
    for (; !rs.Eof(); rs.MoveNext())
        facilities.append({rs.Fields(0).toText().trimmed().toUpper(), rs.Fields(1).toText()});
    rs.Close();
    return facilities;
}
