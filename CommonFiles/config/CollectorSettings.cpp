/*
 * Copies the collector's keys from the configuration store into a CollectorSettings in one pass,
 * converting only the three switches to Booleans.
 */
#include "CommonFiles/config/CollectorSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

CollectorSettings ReadCollectorSettings(const QTXConfiguration& config) {
    CollectorSettings s;
    s.interfaceId = config.item(Keys::InterfaceId);
    s.indirectType = config.item(Keys::IndirectType);
    s.limitFacility = config.item(Keys::LimitFacility);
    s.defaultLastRun = config.item(Keys::DefaultLastRun);
    s.startDateShiftMinute = config.item(Keys::StartDateShiftMinute);
    // These comparisons are exact and case-sensitive: "yes" or "True" read as false.
    s.submitCalcRequest = config.item(Keys::SubmitCalcRequest) == QLatin1String("YES");
    s.passwordProtectInteractiveImport =
        config.item(Keys::PasswordProtectInteractiveImport) == QLatin1String("YES");
    s.hideDatesUi = config.item(Keys::AskForDatesHideUi) == QLatin1String("TRUE");
    s.fixStartDate = config.item(Keys::AskForDatesFixStartDate);
    s.fixEndDate = config.item(Keys::AskForDatesFixEndDate);
    return s;
}
