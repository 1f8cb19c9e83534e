#pragma once

#include <memory>

// The one process-wide implementation of a platform service, made by this platform's factory
// on first use. Tests install a double with setInstance, which returns the previous one.
template<typename Service, std::unique_ptr<Service> (*create)()> class PlatformService
{
public:
    static Service &instance() { return *slot(); }

    static std::unique_ptr<Service> setInstance(std::unique_ptr<Service> service)
    {
        slot().swap(service);
        return service;
    }

private:
    static std::unique_ptr<Service> &slot()
    {
        static std::unique_ptr<Service> service = create();
        return service;
    }
};
