/*
 * Implements the services the main window asks for by forwarding each one to the import launcher,
 * the activity log or the additional-information navigator. ProgramServices hands out one static
 * instance, bound to the launcher passed on the first call; the launcher passed on any later call
 * is ignored.
 */
#include "CommonFiles/ui/MainWindowServices.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/startup/ImportLauncher.h"

namespace {

class Program : public MainWindowServices {
public:
    explicit Program(ImportLauncher& imports) : imports_(imports) {}
    void importAll(bool testMode) override { imports_.ImportAll(request(testMode)); }
    void importSelectedVariables(bool testMode) override {
        imports_.ImportSelectedVariables(request(testMode));
    }
    void logActivity(const QString& text, int level) override { LogActivity(text, level); }
    void attachActivityList(ActivitySink* list) override { AddActivitySink(list); }
    void detachActivityList(ActivitySink* list) override { RemoveActivitySink(list); }
    void loadAdditionalInfoMap() override { AppAInfoNavigator().LoadMap(); }

private:
    // Only the test flag is set; every other field of the request keeps its default.
    static ImportRequest request(bool testMode) {
        ImportRequest r;
        r.test = testMode;
        return r;
    }
    // A reference: the launcher must stay alive for as long as the services are used.
    ImportLauncher& imports_;
};

} // namespace

MainWindowServices& ProgramServices(ImportLauncher& imports) {
    static Program program(imports);
    return program;
}
