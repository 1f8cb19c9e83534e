/*
 * Starts a child process with its settings passed as environment variables, then follows it
 * through the log file named in one of them. A log line is a key, optionally followed by a space
 * and a rest; the lookups read the file afresh on each call and build on values(). The waiting
 * methods poll through waitUntil(), so the driver's messages keep flowing meanwhile.
 */
#include "StandInProcess.h"

#include "DriverChecks.h"
#include "Win32Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iterator>

namespace {

// Every stand-in belongs to one job that ends them all when the driver ends, however it ends.
HANDLE standInJob()
{
    // Created on first use and never closed here. The system closes the handle when the driver's
    // process ends, and closing the last handle is what kills the members; it is not inheritable,
    // so no child can keep the job open.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created)
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        return created;
    }();
    return job;
}

std::wstring upper(std::wstring text)
{
    for (wchar_t &c : text)
        c = wchar_t(std::towupper(c));
    return text;
}

// The driver's own environment without any stand-in knob, plus the given knobs, sorted by name
// as an environment block must be.
std::vector<wchar_t> environmentBlock(const std::map<std::wstring, std::wstring> &knobs)
{
    std::vector<std::wstring> entries;
    if (wchar_t *strings = GetEnvironmentStringsW()) {
        for (const wchar_t *entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Compared in upper case because Windows ignores case in variable names. Dropping
            // inherited knobs means that the child sees only those given for this start.
            if (upper(text).rfind(L"PLIMO_STANDIN_", 0) != 0)
                entries.push_back(text);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto &[name, value] : knobs)
        entries.push_back(L"PLIMO_STANDIN_" + name + L"=" + value);
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring &a, const std::wstring &b) { return upper(a) < upper(b); });
    std::vector<wchar_t> block;
    for (const std::wstring &entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    // A second terminator after the last entry's own marks the end of the block.
    block.push_back(L'\0');
    return block;
}

std::wstring temporaryLogPath()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH] = {};
    // With 0 as the number, the call picks an unused name and creates the empty file, which
    // reserves it.
    GetTempFileNameW(folder, L"psi", 0, path);
    return path;
}

} // namespace

std::wstring StandInProcess::executable()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"runtime\\flashplayer_sa.exe";
}

StandInProcess::StandInProcess(const Knobs &knobs, bool hiddenStart)
    : logPath(temporaryLogPath())
{
    Knobs all = knobs;
    all[L"LOG"] = logPath;
    std::vector<wchar_t> environment = environmentBlock(all);

    const std::wstring program = executable();
    std::wstring commandLine = L"\"" + program + L"\" \"" + std::wstring(swfUrl) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (hiddenStart)
        plimo::win32::applyHiddenStart(startup);
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write to the command line, hence the modifiable buffer, and the Unicode
    // flag must match the wide environment block. On failure process stays null, which the other
    // methods take as not running.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(), nullptr, &startup,
                        &info))
        return;
    // In the job before it runs, so that not even its first window outlives the driver.
    AssignProcessToJobObject(standInJob(), info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process = info.hProcess;
    id = info.dwProcessId;
}

StandInProcess::~StandInProcess()
{
    if (process) {
        if (running()) {
            TerminateProcess(process, 1);
            // Termination is asynchronous, and the log may not be deletable while the child still
            // has it open.
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    DeleteFileW(logPath.c_str());
}

bool StandInProcess::running() const
{
    // A process handle becomes signalled on exit, so a timeout of a zero wait means that it still
    // runs.
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool StandInProcess::waitForExit(DWORD *exitCode)
{
    if (!process || !waitUntil([this] { return !running(); }))
        return false;
    return GetExitCodeProcess(process, exitCode) != FALSE;
}

std::vector<std::string> StandInProcess::log() const
{
    std::ifstream file(utf8(logPath), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    // Only whole lines: one still being written is read next time.
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> StandInProcess::values(const std::string &key) const
{
    std::vector<std::string> found;
    const std::string prefix = key + " ";
    for (const std::string &line : log()) {
        // The space in the prefix keeps key "A" from matching "AB 1"; "A 1" gives "1", and a bare
        // "A" gives an empty string.
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size()));
        else if (line == key)
            found.push_back(std::string());
    }
    return found;
}

std::string StandInProcess::value(const std::string &key) const
{
    const std::vector<std::string> found = values(key);
    // Empty both for a missing key and for a first line without a rest.
    return found.empty() ? std::string() : found.front();
}

size_t StandInProcess::count(const std::string &key, const std::string &rest) const
{
    const std::vector<std::string> found = values(key);
    return size_t(std::count(found.begin(), found.end(), rest));
}

bool StandInProcess::waitForLine(const std::string &key, const std::string &rest)
{
    return waitUntil([&] { return rest.empty() ? hasLogged(key) : count(key, rest) > 0; });
}

HWND StandInProcess::windowFrom(const std::string &key, const std::string &kind) const
{
    for (const std::string &rest : values(key)) {
        std::string handleText = rest;
        if (!kind.empty()) {
            if (rest.rfind(kind + " ", 0) != 0)
                continue;
            handleText = rest.substr(kind.size() + 1);
        }
        // The first matching line decides. With kind "main", a rest of "main 0x1A" yields handle
        // 0x1A; base 16 accepts the number with or without 0x, and text that is no number yields
        // null.
        return reinterpret_cast<HWND>(std::strtoull(handleText.c_str(), nullptr, 16));
    }
    return nullptr;
}
