#pragma once

#include <memory>

// Installs a recording double of a platform service for its lifetime and puts the previous
// implementation back afterwards.
template<typename Service, typename Double> class ScopedPlatformDouble
{
public:
    ScopedPlatformDouble()
    {
        auto installed = std::make_unique<Double>();
        recording = installed.get();
        previous = Service::setInstance(std::move(installed));
    }
    ~ScopedPlatformDouble() { Service::setInstance(std::move(previous)); }
    ScopedPlatformDouble(const ScopedPlatformDouble &) = delete;
    ScopedPlatformDouble &operator=(const ScopedPlatformDouble &) = delete;

    Double *operator->() const { return recording; }
    Double &operator*() const { return *recording; }

private:
    Double *recording = nullptr;
    std::unique_ptr<Service> previous;
};
