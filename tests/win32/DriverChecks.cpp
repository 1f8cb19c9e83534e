/*
 * Keeps the result of the running row and supplies what the checks need around it: texts for
 * compared values, conversions between UTF-8 and UTF-16, and waiting. Waiting alternates between
 * dispatching the calling thread's messages and testing a condition, so callbacks delivered as
 * messages can make that condition true.
 */
#include "DriverChecks.h"

#include <cstdio>

RowResult &currentRow()
{
    static RowResult row;
    return row;
}

void fail(const std::string &what, const char *file, int line)
{
    RowResult &row = currentRow();
    if (row.failed)
        return;
    const std::string path(file);
    const size_t slash = path.find_last_of("/\\");
    row.failed = true;
    row.failure = (slash == std::string::npos ? path : path.substr(slash + 1)) + ":" + std::to_string(line) +
                  ": " + what;
}

void note(const std::string &text)
{
    currentRow().notes.push_back(text);
}

std::string describe(long long value)
{
    return std::to_string(value);
}
std::string describe(unsigned long long value)
{
    return std::to_string(value);
}
std::string describe(long value)
{
    return std::to_string(value);
}
std::string describe(unsigned long value)
{
    return std::to_string(value);
}
std::string describe(int value)
{
    return std::to_string(value);
}
std::string describe(unsigned value)
{
    return std::to_string(value);
}
std::string describe(bool value)
{
    return value ? "true" : "false";
}
std::string describe(const std::string &value)
{
    return "\"" + value + "\"";
}
std::string describe(const std::wstring &value)
{
    return "\"" + utf8(value) + "\"";
}
std::string describe(const wchar_t *value)
{
    return value ? describe(std::wstring(value)) : "null";
}
std::string describe(const char *value)
{
    return value ? describe(std::string(value)) : "null";
}

// Takes pointers and handles without an overload of their own, since overload resolution prefers
// this conversion to the one to bool.
std::string describe(const void *value)
{
    return hex(reinterpret_cast<unsigned long long>(value));
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    // The first call only measures, the second fills. Passing the length explicitly keeps a
    // terminator out of the result, and the empty text has returned already because the API
    // rejects a length of zero.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string hex(unsigned long long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx", value);
    return buffer;
}

void pumpMessages()
{
    MSG message = {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool waitUntil(const std::function<bool()> &condition, DWORD deadlineMs)
{
    const ULONGLONG deadline = GetTickCount64() + deadlineMs;
    for (;;) {
        pumpMessages();
        // Tested before the deadline, so even a deadline of 0 gets one round of messages and one
        // test.
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Wakes for a message at once; otherwise looks again shortly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}
