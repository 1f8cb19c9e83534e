#include "SystemCookieStore.h"

namespace {

// Linux has no system cookie store that the projector reads; the hand-over keeps nothing.
class X11SystemCookieStore final : public SystemCookieStore
{
public:
    void setCookie(const QString &, const QString &) override {}
};

} // namespace

std::unique_ptr<SystemCookieStore> createSystemCookieStore()
{
    return std::make_unique<X11SystemCookieStore>();
}
