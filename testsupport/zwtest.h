// Support for tests that run as Windows programs: scenarios run in a child
// process, message boxes of a child, debugger output, export tables.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zwtest {

// ---- Scenarios: a function of the test executable run in a fresh process.
using ScenarioFn = int (*)();
struct ScenarioRegistrar {
    ScenarioRegistrar(const char* name, ScenarioFn fn);
};
#define ZW_SCENARIO(name)                                                           \
    static int zw_scenario_##name();                                                \
    static ::zwtest::ScenarioRegistrar zw_register_##name(#name, zw_scenario_##name); \
    static int zw_scenario_##name()

// Runs a registered scenario when the command line asks for one; the test
// executable's main calls this first. Returns the scenario's exit code.
std::optional<int> RunScenarioFromCommandLine(int argc, char** argv);

// An export of a module as a function of the given type, or null.
template <typename Fn>
Fn ProcAs(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Calls fn as a cdecl caller with count 32-bit arguments and checks that it
// kept the stack pointer, the registers a C caller expects kept and every
// argument slot: 0 when it did, else 1 (stack), 2 (register), 3 (argument).
// fn's 32-bit result is stored through result when that is not null.
extern "C" int CallCdeclChecked(void* fn, const uint32_t* args, int count, uint32_t* result = nullptr);

// ---- Paths.
std::string ThisExePath();
std::string ExeDir();  // without a trailing backslash

// Deletes a folder with everything in it, read-only files included.
void RemoveTree(const std::wstring& path);
void RemoveTree(const std::string& path);

// ---- Child processes.
struct ChildOptions {
    bool captureDebugOutput = false; // run under this process as its debugger
};

class ChildProcess {
public:
    using Options = ChildOptions;

    // Starts this executable with the scenario's name.
    static std::unique_ptr<ChildProcess> Scenario(const std::string& name, Options options = {});
    // Starts a command line as it stands (program path quoted by the caller).
    static std::unique_ptr<ChildProcess> Start(const std::string& commandLine, Options options = {});

    ~ChildProcess(); // kills the child if it still runs

    DWORD Pid() const { return pid_; }
    bool Started() const { return pid_ != 0; }
    // Exit code, or nothing when the child did not end in time (it is then killed).
    std::optional<DWORD> Wait(DWORD timeoutMs = 30000);
    // What the child wrote with OutputDebugString (only when captured).
    std::vector<std::string> DebugOutput();

    struct State;

private:
    ChildProcess() = default;
    std::shared_ptr<State> state_;
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Exit code of a scenario run to its end, or -1 when it timed out.
int RunScenario(const std::string& name, DWORD timeoutMs = 30000);

// Modules loaded in a running process, by file name in lower case.
std::vector<std::string> LoadedModules(DWORD pid);

// ---- Message boxes and windows of other processes.
// Waits for a message box (dialog class) of the process with this caption.
HWND WaitForMessageBox(DWORD pid, const std::string& caption, DWORD timeoutMs = 20000);
std::string WindowText(HWND window);
std::string MessageBoxText(HWND box);
bool HasButton(HWND box, int id);
void PressButton(HWND box, int id);
// Puts the pointer there and waits until the platform reports it there.
void PlacePointer(POINT at);

// ---- OutputDebugString of this process, while the capture lives.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    std::vector<std::string> Lines() const;

private:
    PVOID handler_;
};

// ---- Export tables.
struct ExpectedExport {
    std::string name;
    uint32_t ordinal = 0; // 0: any ordinal
};
// Empty when the module's exports are exactly these; else what differs.
std::string CompareExports(const std::string& modulePath, const std::vector<ExpectedExport>& expected);

} // namespace zwtest

// In a scenario: ends it with the line number as exit code when cond is false.
#define ZW_REQUIRE(cond)                                                            \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            return __LINE__;                                                        \
        }                                                                           \
    } while (0)
