/*
 * Holds the process's cookie store, created on first access; exchanging it hands ownership of the
 * previous store to the caller.
 */
#include "SystemCookieStore.h"

namespace {
std::unique_ptr<SystemCookieStore> &current()
{
    static std::unique_ptr<SystemCookieStore> store = createSystemCookieStore();
    return store;
}
} // namespace

SystemCookieStore &SystemCookieStore::instance()
{
    return *current();
}

std::unique_ptr<SystemCookieStore> SystemCookieStore::setInstance(std::unique_ptr<SystemCookieStore> store)
{
    current().swap(store);
    return store;
}
