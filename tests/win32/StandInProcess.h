#pragma once

// Starts the Win32 projector stand-in with knobs and reads back what it logged.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

class StandInProcess
{
public:
    using Knobs = std::map<std::wstring, std::wstring>;

    // knobs without the PLIMO_STANDIN_ prefix; hiddenStart gives it the launcher's start-up
    // information.
    explicit StandInProcess(const Knobs &knobs = Knobs(), bool hiddenStart = true);
    ~StandInProcess();
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    bool started() const { return process != nullptr; }
    DWORD processId() const { return id; }
    bool running() const;
    // Waits (dispatching messages) for the process to end; false when it did not.
    bool waitForExit(DWORD *exitCode);

    std::vector<std::string> log() const;
    // The rest of every log line that starts with key and a space.
    std::vector<std::string> values(const std::string &key) const;
    std::string value(const std::string &key) const;
    bool hasLogged(const std::string &key) const { return !values(key).empty(); }
    // Waits until the log has a line for key (with exactly that rest, when given).
    bool waitForLine(const std::string &key, const std::string &rest = std::string());
    size_t count(const std::string &key, const std::string &rest) const;
    // A handle logged as "key 0x..." (or "key kind 0x...").
    HWND windowFrom(const std::string &key, const std::string &kind = std::string()) const;
    HWND window() const { return windowFrom("window"); }

    // The one argument, an SWF address of the shape the portal hands out.
    static constexpr const wchar_t *swfUrl = L"http://127.0.0.1:9/game/flash/Loading.swf?v=3&user=abc";

    // The stand-in beside the driver: runtime\flashplayer_sa.exe.
    static std::wstring executable();

private:
    std::wstring logPath;
    HANDLE process = nullptr;
    DWORD id = 0;
};
