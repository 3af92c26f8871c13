/*
 * Implements MainWindowServices for the running program by forwarding to the ImportLauncher, the
 * activity log functions and the additional-information navigator. A test import gets a fresh
 * WritePlan in pending_ before the run. Afterwards keepPlan promotes it to lastPlan_ only if the
 * launcher reports that the run took place.
 */
#include "CommonFiles/ui/main/MainWindowServices.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/CommonAINFOnavigator.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/import/WritePlan.h"
#include "CommonFiles/startup/ImportLauncher.h"

namespace {

class Program : public MainWindowServices {
public:
    explicit Program(ImportLauncher& imports) : imports_(imports) {}
    void importAll(bool testMode) override {
        ImportRequest r = request(testMode);
        imports_.ImportAll(r);
        keepPlan(r);
    }
    void importSelectedVariables(bool testMode) override {
        ImportRequest r = request(testMode);
        imports_.ImportSelectedVariables(r);
        keepPlan(r);
    }
    std::shared_ptr<const WritePlan> lastWritePlan() const override { return lastPlan_; }
    void logActivity(const QString& text, int level) override { LogActivity(text, level); }
    void attachActivityList(ActivitySink* list) override { AddActivitySink(list); }
    void detachActivityList(ActivitySink* list) override { RemoveActivitySink(list); }
    void loadAdditionalInfoMap() override { AppAInfoNavigator().LoadMap(); }

private:
    ImportRequest request(bool testMode) {
        ImportRequest r;
        r.test = testMode;
        // A test import in the window keeps its plan for the Write Plan window.
        if (testMode) {
            // Each test run gets a new plan object, so a plan a Write Plan window still holds is
            // not written over.
            pending_ = std::make_shared<WritePlan>();
            r.plan = pending_.get();
        }
        return r;
    }
    void keepPlan(const ImportRequest& r) {
        if (!r.plan) return;
        // Only a run that started has a plan; a cancelled date or variable dialog keeps the last one.
        if (imports_.lastOutcome() != ImportOutcome::NotRun) lastPlan_ = pending_;
        pending_.reset();
    }
    ImportLauncher& imports_;
    std::shared_ptr<WritePlan> pending_;
    std::shared_ptr<const WritePlan> lastPlan_;
};

} // namespace

MainWindowServices& ProgramServices(ImportLauncher& imports) {
    // One instance per process: the imports passed on the first call are kept, and any later
    // argument is ignored.
    static Program program(imports);
    return program;
}
