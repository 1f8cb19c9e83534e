// Account names inside the recent-servers keys: two names never share a key, and no key holds a
// character the settings format would take as a group separator.
#include "FuzzInput.h"
#include "RecentServersStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList names = fuzzParts(data, size, 2);
    const QString first = RecentServersStore::accountKey(names.at(0));
    const QString second = RecentServersStore::accountKey(names.at(1));
    FUZZ_CHECK(!first.contains(QLatin1Char('/')) && !first.contains(QLatin1Char('\\')));
    FUZZ_CHECK((first == second) == (names.at(0) == names.at(1)));
    return 0;
}
