// Hands the launcher's session cookies to the WinINet cookie store of the Wine prefix the Windows
// projector runs in. The launcher starts it with the same Wine and prefix just before the projector
// and writes the cookies to its standard input, one "target<TAB>cookie data" line each, in UTF-8:
// on the command line they would be readable by every user of the machine. Each cookie carries an
// expiry, which is what makes the store keep it for the projector's process.
//
// Prints "set N failed M" and exits 0 when every cookie was stored, 1 when one was not, 2 when the
// input could not be read.

#include "Win32Cookies.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr size_t maxInput = 1 << 20;

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

bool readAll(HANDLE input, std::string *data)
{
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(input, buffer, sizeof(buffer), &read, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE; // the writer closed its end
        if (read == 0)
            return true;
        data->append(buffer, read);
        if (data->size() > maxInput)
            return false;
    }
}

} // namespace

int main()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string data;
    if (input == INVALID_HANDLE_VALUE || input == nullptr || !readAll(input, &data)) {
        std::fputs("set 0 failed 0 unreadable-input\n", stdout);
        return 2;
    }

    int stored = 0;
    int failed = 0;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            ++failed;
            continue;
        }
        if (plimo::win32::setCookie(wide(line.substr(0, tab)), wide(line.substr(tab + 1))))
            ++stored;
        else
            ++failed;
    }
    std::printf("set %d failed %d\n", stored, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
