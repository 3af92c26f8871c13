#include "CommonFiles/ui/MainWindowServices.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/startup/CommonGlobals.h"

namespace {

class Program : public MainWindowServices {
public:
    void importAll(bool testMode) override { ImportAll(testMode); }
    void importSelectedVariables(bool testMode) override { ImportSelectedVariables(testMode); }
    void logActivity(const QString& text, int level) override { LogActivity(text, level); }
    void attachActivityList(ActivitySink* list) override { SetActivitySink(list); }
    void loadAdditionalInfoMap() override { AppAInfoNavigator().LoadMap(); }
};

} // namespace

MainWindowServices& ProgramServices() {
    static Program program;
    return program;
}
