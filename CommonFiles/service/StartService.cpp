/*
 * Forwards the service-mode start to ServiceInstance::Start and returns its result.
 */
#include "CommonFiles/service/StartService.h"

#include "CommonFiles/service/ServiceInstance.h"

bool StartService(ServiceInstance& service) {
    return service.Start();
}
