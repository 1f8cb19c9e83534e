// serverlist.ashx's body up to what the server screen reads of each entry.
#include "FuzzInput.h"
#include "PortalText.h"

#include <QJsonObject>
#include <QJsonValue>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonArray servers;
    QString error;
    // fromRawData wraps the fuzzer's buffer without copying it, which works because the buffer
    // outlives this call.
    const bool ok = PortalText::parseServerList(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)), &servers, &error);
    FUZZ_CHECK(ok == error.isEmpty());
    if (!ok)
        FUZZ_CHECK(servers.isEmpty());
    for (const QJsonValue &server : servers) {
        // An entry that is not an object becomes an empty one, so the conversions below run on it
        // too, giving 0 and an empty name.
        const QJsonObject entry = server.toObject();
        entry.value(QLatin1String("id")).toInt();
        FUZZ_CHECK(entry.value(QLatin1String("name")).toString().toUpper().size() >= 0);
    }
    return 0;
}
