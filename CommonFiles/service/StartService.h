#pragma once

class ServiceInstance;

// The service mode start: runs the instance's scheduler (ServiceInstance::Start). True when it
// left the scheduler running.
bool StartService(ServiceInstance& service);
