#include "SystemWebCache.h"

namespace {

// Linux has no system-wide URL cache: the walk is always empty.
class X11SystemWebCache final : public SystemWebCache
{
public:
    bool firstEntry(QString *) override { return false; }
    bool nextEntry(QString *) override { return false; }
    void closeWalk() override {}
    bool deleteEntry(const QString &) override { return false; }
};

} // namespace

std::unique_ptr<SystemWebCache> createSystemWebCache()
{
    return std::make_unique<X11SystemWebCache>();
}
