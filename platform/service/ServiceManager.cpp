/*
 * Hands out the installed ServiceManager when one is set, else a lazily built systemctl-backed
 * one.
 */
#include "platform/service/ServiceManager.h"

#include "platform/service/SystemctlServiceManager.h"

namespace {
ServiceManager* installed = nullptr;
}

ServiceManager& CurrentServiceManager() {
    static SystemctlServiceManager system;
    return installed ? *installed : system;
}

void SetServiceManager(ServiceManager* manager) {
    installed = manager;
}
