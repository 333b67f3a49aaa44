/*
 * Helpers for tests that need a real process, its windows or its debugger output. Scenario
 * functions register themselves by name during static initialization; ChildProcess::Scenario
 * starts the same executable with a flag, and RunScenarioFromCommandLine finds and runs the
 * function there, so its result can travel back as the exit code. When output is captured, a
 * DebugLoop thread creates the child, serves its debug events and shares a locked State with the
 * owner. Window helpers poll or message the other process, while DebugOutputCapture collects this
 * process's own debug strings in one shared sink. CompareExports turns a parsed export table into
 * readable differences.
 */
#include "zwtest.h"
#include "pe_exports.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace zwtest {
namespace {

constexpr const char kScenarioFlag[] = "--zw-scenario=";

// The table is a local static because registrars in other source files run before main in no fixed
// order. The first one to arrive creates it.
std::map<std::string, ScenarioFn>& Scenarios()
{
    static std::map<std::string, ScenarioFn> table;
    return table;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, so each character goes through unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string ClassName(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

} // namespace

ScenarioRegistrar::ScenarioRegistrar(const char* name, ScenarioFn fn)
{
    Scenarios()[name] = fn;
}

std::optional<int> RunScenarioFromCommandLine(int argc, char** argv)
{
    // The first argument with the flag decides, and later ones are not looked at. No value means
    // that no scenario was asked for, so the caller can go on with its normal run.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind(kScenarioFlag, 0) != 0)
            continue;
        // sizeof counts the terminating null, hence the minus one: what remains is the text right
        // after the equals sign.
        auto it = Scenarios().find(arg.substr(sizeof kScenarioFlag - 1));
        if (it == Scenarios().end())
            return 97;
        return it->second();
    }
    return std::nullopt;
}

std::string ThisExePath()
{
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

std::string ExeDir()
{
    std::string path = ThisExePath();
    // C:\t\a.exe gives C:\t, so callers add their own backslash before a file name.
    return path.substr(0, path.find_last_of('\\'));
}

// Empties the folder depth first, since RemoveDirectoryW only removes an empty one. Failures are
// not reported; a path that does not exist simply leaves nothing to do.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder or its parent. The
            // continue still runs FindNextFileW in the loop condition.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            // Windows refuses to delete a read-only file, so the attribute is cleared first.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &entry));
        // The open search holds the folder, so it has to be closed before the folder itself can be
        // removed.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

void RemoveTree(const std::string& path)
{
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return;
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    // With -1 as input length the count includes the terminating null: C:\t has 4 characters and
    // gives 5. Left in, that null would cut off whatever the wide overload appends to the path.
    wide.resize(length - 1);
    RemoveTree(wide);
}

// ---- Child processes.

struct ChildProcess::State {
    // DebugLoop writes the fields below under this lock, because its thread runs alongside the
    // owner's.
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, ended = false;
    // The handle that CreateProcessA gave to DebugLoop. The destructor closes it after joining the
    // thread, which uses it to read the child's strings.
    HANDLE process = nullptr;
    DWORD pid = 0, exitCode = 0;
    std::vector<std::string> debugOutput;
    std::thread debugger;
};

namespace {

// Unicode or zero-length text gives an empty string, which the loop still records as an entry. The
// reported length can include the terminating null, so trailing nulls are stripped.
std::string ReadRemoteString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    if (info.fUnicode || !info.nDebugStringLength)
        return {};
    std::string text(info.nDebugStringLength, '\0');
    SIZE_T read = 0;
    ReadProcessMemory(process, info.lpDebugStringData, text.data(), text.size(), &read);
    text.resize(read);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Starts the child as its debugger and serves its debug events until it ends.
// Debug events go to the thread that created the process, hence one thread.
void DebugLoop(std::shared_ptr<ChildProcess::State> state, std::string commandLine)
{
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    BOOL ok = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                             nullptr, nullptr, &si, &pi);
    {
        std::lock_guard guard(state->lock);
        // Set on failure too, since Start waits for this flag and would otherwise never return.
        state->started = true;
        if (ok) {
            state->process = pi.hProcess;
            state->pid = pi.dwProcessId;
            CloseHandle(pi.hThread);
        } else {
            state->ended = true;
        }
    }
    state->changed.notify_all();
    if (!ok)
        return;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger owns the file handle that comes with this event and with each DLL load.
            // Without closing them, they would pile up and keep the files open.
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            // The child stands still until ContinueDebugEvent, so its string is still in place
            // while it is read.
            std::string text = ReadRemoteString(pi.hProcess, event.u.DebugString);
            std::lock_guard guard(state->lock);
            state->debugOutput.push_back(text);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // Windows raises a breakpoint when a debugged process starts, and that one must be
            // swallowed. Other exceptions go back to the child, so its own handlers work as they
            // would without a debugger.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default:
            break;
        }
        bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        if (exited) {
            std::lock_guard guard(state->lock);
            state->exitCode = event.u.ExitProcess.dwExitCode;
        }
        // This comes before leaving the loop even for the exit event, because the child cannot
        // finish until its last event is continued.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited)
            break;
    }
    {
        std::lock_guard guard(state->lock);
        state->ended = true;
    }
    state->changed.notify_all();
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& commandLine, Options options)
{
    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->state_ = std::make_shared<State>();
    if (options.captureDebugOutput) {
        auto state = child->state_;
        // The thread gets its own shared pointer, so the state lives as long as either side uses
        // it.
        state->debugger = std::thread(DebugLoop, state, commandLine);
        std::unique_lock lock(state->lock);
        state->changed.wait(lock, [&] { return state->started; });
        // The child object gets a handle of its own, so the destructor can close it and the one in
        // the state independently. If creation failed, both the handle and pid_ stay empty and
        // Started() is false.
        if (state->process)
            DuplicateHandle(GetCurrentProcess(), state->process, GetCurrentProcess(), &child->process_, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        child->pid_ = state->pid;
        return child;
    }
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable buffer, hence the copy.
    std::string line = commandLine;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        child->process_ = pi.hProcess;
        child->pid_ = pi.dwProcessId;
    }
    return child;
}

// Builds a line such as "C:\t\a.exe" --zw-scenario=Name. The quotes keep a path with spaces in one
// piece.
std::unique_ptr<ChildProcess> ChildProcess::Scenario(const std::string& name, Options options)
{
    std::string line = "\"";
    line += ThisExePath();
    line += "\" ";
    line += kScenarioFlag;
    line += name;
    return Start(line, options);
}

std::optional<DWORD> ChildProcess::Wait(DWORD timeoutMs)
{
    if (!process_)
        return std::nullopt;
    // A child that overruns is killed and given up to 5 seconds to go. The result is still empty,
    // so a timeout cannot be mistaken for an exit code.
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 259);
        WaitForSingleObject(process_, 5000);
        return std::nullopt;
    }
    // The debugger thread may still be finishing when the process has ended; after the join,
    // DebugOutput holds the full list. The joinable test allows a second Wait.
    if (state_->debugger.joinable())
        state_->debugger.join();
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::vector<std::string> ChildProcess::DebugOutput()
{
    std::lock_guard guard(state_->lock);
    return state_->debugOutput;
}

// The order matters: the child is ended first, because the debugger thread only leaves its loop
// after the exit event and joining it earlier would block on a running child. The state's handle
// is closed last, when that thread no longer uses it.
ChildProcess::~ChildProcess()
{
    if (process_) {
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 259);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
    if (state_ && state_->debugger.joinable())
        state_->debugger.join();
    if (state_ && state_->process)
        CloseHandle(state_->process);
}

int RunScenario(const std::string& name, DWORD timeoutMs)
{
    auto child = ChildProcess::Scenario(name);
    auto code = child->Wait(timeoutMs);
    // A child that could not be started also ends up as -1, since Wait has no handle to wait on.
    return code ? int(*code) : -1;
}

std::vector<std::string> LoadedModules(DWORD pid)
{
    std::vector<std::string> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    // The size must be filled in before Module32First, which fails without it.
    MODULEENTRY32 entry = {sizeof entry};
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
        names.push_back(Lower(entry.szModule));
    CloseHandle(snapshot);
    return names;
}

// ---- Windows of other processes.

namespace {

struct BoxSearch {
    DWORD pid;
    const std::string* caption;
    HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process and class tests come first, so that WindowText, which sends a message and may
    // wait, is only called for dialogs of the wanted process. Returning FALSE stops the
    // enumeration at the first match.
    if (pid == search->pid && ClassName(window) == "#32770" && WindowText(window) == *search->caption &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Tries up to 100 times with 10 ms pauses, about a second, then returns without reporting whether
// the pointer arrived.
void PlacePointer(POINT at)
{
    // The platform may answer the old position for a while after a move.
    for (int i = 0; i < 100; ++i) {
        SetCursorPos(at.x, at.y);
        Sleep(10);
        POINT now;
        if (GetCursorPos(&now) && now.x == at.x && now.y == at.y)
            return;
    }
}

HWND WaitForMessageBox(DWORD pid, const std::string& caption, DWORD timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search runs before the clock is checked, so even a timeout of 0 looks once.
    do {
        BoxSearch search{pid, &caption, nullptr};
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(20);
    } while (std::chrono::steady_clock::now() < until);
    return nullptr;
}

std::string WindowText(HWND window)
{
    // Zero-filled, so a window that does not answer within 5 seconds gives an empty string. Longer
    // texts are cut to fit the buffer.
    char text[2048] = {};
    DWORD_PTR result = 0;
    // Through a message with a time-out, so that a hung child cannot block the test.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        &result);
    return text;
}

// The text sits in a child control of the box. WindowText asks for it by message, because
// GetWindowText does not fetch the text of a control in another process.
std::string MessageBoxText(HWND box)
{
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : std::string();
}

bool HasButton(HWND box, int id)
{
    HWND button = GetDlgItem(box, id);
    return button && ClassName(button) == "Button" && IsWindowVisible(button);
}

void PressButton(HWND box, int id)
{
    // Posts what a click on the button would send to the box and returns at once, so the caller
    // must wait for the effect itself.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// ---- OutputDebugString of this process.

namespace {

// One sink serves the whole process, since the exception handler gets no context pointer. The lock
// is needed because the handler runs on whichever thread writes the text.
struct CaptureSink {
    std::mutex lock;
    std::vector<std::string> lines;
    int users = 0;
};

CaptureSink& Sink()
{
    static CaptureSink sink;
    return sink;
}

// OutputDebugStringA raises this exception with (length, text); answering
// it here keeps the text from going on to a debugger.
LONG CALLBACK OnDebugString(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    // Exceptions of another kind are passed on, so real faults still reach their usual handlers.
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    size_t length = record->ExceptionInformation[0];
    std::string line(text, length);
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    std::lock_guard guard(Sink().lock);
    Sink().lines.push_back(line);
    // Resumes after the raise, so OutputDebugStringA returns normally to its caller.
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

// Clears the sink before the handler goes in, so lines of an earlier capture do not show up in
// this one. The argument 1 puts the handler ahead of those already registered.
DebugOutputCapture::DebugOutputCapture()
{
    {
        std::lock_guard guard(Sink().lock);
        Sink().lines.clear();
    }
    handler_ = AddVectoredExceptionHandler(1, OnDebugString);
}

DebugOutputCapture::~DebugOutputCapture()
{
    RemoveVectoredExceptionHandler(handler_);
}

std::vector<std::string> DebugOutputCapture::Lines() const
{
    std::lock_guard guard(Sink().lock);
    return Sink().lines;
}

// ---- Export tables.

std::string CompareExports(const std::string& modulePath, const std::vector<ExpectedExport>& expected)
{
    auto exports = ReadPeExports(modulePath);
    if (!exports)
        return std::string("cannot read the export table of ").append(modulePath);
    std::map<std::string, uint32_t> actual;
    // An export without a name is filed under its ordinal, such as #5, and an expected entry can
    // name it that way.
    for (const PeExport& e : *exports)
        actual[e.name.empty() ? std::string("#").append(std::to_string(e.ordinal)) : e.name] = e.ordinal;
    std::ostringstream diff;
    std::set<std::string> wanted;
    for (const ExpectedExport& e : expected) {
        wanted.insert(e.name);
        auto it = actual.find(e.name);
        if (it == actual.end())
            diff << "missing: " << e.name << "\n";
        else if (e.ordinal && it->second != e.ordinal)
            diff << "ordinal of " << e.name << ": " << it->second << ", expected " << e.ordinal << "\n";
    }
    // What is left over is listed in name order, as the map is sorted, so the result is stable and
    // can be compared as text.
    for (const auto& [name, ordinal] : actual)
        if (!wanted.count(name))
            diff << "unexpected: " << name << " @" << ordinal << "\n";
    return diff.str();
}

} // namespace zwtest
