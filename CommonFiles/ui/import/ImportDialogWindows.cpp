/*
 * Registers four callbacks with the launcher. Each builds its dialog on the stack over the owner,
 * runs it modally and copies out the answer before the dialog is destroyed. A cancel returns false
 * or a null gatherer and leaves the caller's outputs untouched. pickVariables is the exception: it
 * always writes its cancelled flag.
 */
#include "CommonFiles/ui/import/ImportDialogWindows.h"

#include "CommonFiles/collector/CommonVarGatherer.h"
#include "CommonFiles/startup/ImportLauncher.h"
#include "CommonFiles/ui/import/CommonPickVariable.h"
#include "CommonFiles/ui/import/CommonUIDatePicker.h"
#include "CommonFiles/ui/import/CommonUIDatePickerUTC.h"
#include "CommonFiles/ui/import/CommonUISuperUserLogin.h"

#include <QPointer>

void InstallImportDialogs(ImportLauncher& imports, QWidget* owner) {
    // A guarded pointer, so if the owner is destroyed, later dialogs open with a null parent.
    QPointer<QWidget> parent(owner);
    ImportDialogs d;
    d.superUserLogin = [parent](ado::Connection& con, QString& userName) {
        CommonUISuperUserLogin login(parent);
        login.Con = &con;
        login.exec();
        // userName is written only after a passed check.
        if (login.CancelPressed()) return false;
        userName = login.userName();
        return true;
    };
    d.pickVariables = [parent](CommonVarGatherer& all,
                               bool& cancelled) -> std::unique_ptr<CommonVarGatherer> {
        CommonPickVariable picker(parent);
        picker.PreLoadVariables(all);
        picker.exec();
        cancelled = picker.WasCancelled();
        if (cancelled) return nullptr;
        return picker.resultVarGatherer();
    };
    d.pickDates = [parent](double& start, double& end) {
        CommonUIDatePicker picker(parent);
        picker.exec();
        if (picker.WasCancelled()) return false;
        start = picker.dtStart();
        end = picker.dtEnd();
        return true;
    };
    d.pickDatesUTC = [parent](std::int32_t zoneId, double collectorOffset, double interfaceOffset,
                              double& start, double& end) {
        CommonUIDatePickerUTC picker(parent);
        // Init must come before exec, since the dialog reads the zone on its first show.
        picker.Init(zoneId, collectorOffset, interfaceOffset);
        picker.exec();
        if (picker.WasCancelled()) return false;
        start = picker.InteractiveStart();
        end = picker.InteractiveEnd();
        return true;
    };
    imports.setDialogs(std::move(d));
}
