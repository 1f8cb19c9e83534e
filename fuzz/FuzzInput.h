#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes as text: UTF-8 (invalid sequences become replacement characters), split at
// NUL bytes into as many parts as a target takes; missing parts are empty.
inline QStringList fuzzParts(const uint8_t *data, size_t size, int count)
{
    QStringList parts;
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t start = 0;
    for (int i = 0; i < count - 1; ++i) {
        size_t end = start;
        while (end < size && bytes[end] != '\0')
            ++end;
        parts << QString::fromUtf8(bytes + start, int(end - start));
        start = end < size ? end + 1 : size;
    }
    parts << QString::fromUtf8(bytes + start, int(size - start));
    return parts;
}

// A broken promise of the code under test: reported as a crash so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
