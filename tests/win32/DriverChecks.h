#pragma once

// The driver's rows and their checks: a row is a function that stops at its first failed check.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct RowResult
{
    bool failed = false;
    std::string failure;
    std::vector<std::string> notes;
};

// The row being run; checks write their failure here.
RowResult &currentRow();

void fail(const std::string &what, const char *file, int line);
void note(const std::string &text);

#define REQUIRE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fail(#condition, __FILE__, __LINE__);                                                            \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

#define REQUIRE_EQ(actual, expected)                                                                         \
    do {                                                                                                     \
        const auto actualValue = (actual);                                                                   \
        const auto expectedValue = (expected);                                                               \
        if (!(actualValue == expectedValue)) {                                                               \
            fail(std::string(#actual " == " #expected " (") + describe(actualValue) + " vs " +               \
                     describe(expectedValue) + ")",                                                          \
                 __FILE__, __LINE__);                                                                        \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

std::string describe(long long value);
std::string describe(unsigned long long value);
std::string describe(long value);
std::string describe(unsigned long value);
std::string describe(int value);
std::string describe(unsigned value);
std::string describe(bool value);
std::string describe(const std::string &value);
std::string describe(const std::wstring &value);
std::string describe(const wchar_t *value);
std::string describe(const char *value);
std::string describe(const void *value);

std::string utf8(const std::wstring &text);
std::wstring wide(const std::string &text);
std::string hex(unsigned long long value);

// Dispatches whatever the driver's thread has queued: its own windows' messages and the WinEvent
// callbacks of an out-of-context hook arrive this way.
void pumpMessages();
// Polls the condition, dispatching messages in between, until it holds or the deadline passes. The
// deadline only bounds a failure; nothing is timed.
bool waitUntil(const std::function<bool()> &condition, DWORD deadlineMs = 15000);
