/*
 * Holds the module's instance handle and two counters, of living objects and of locks, and reports
 * the module in use while either is not zero. The counters change through interlocked operations,
 * since objects may come and go on several threads. The other functions load string resources,
 * answer interface queries from a table and build the uninstall parameters.
 */
#include "module.h"

#include <string>

namespace zwshell {
namespace {

HINSTANCE g_instance = nullptr;
LONG volatile g_objects = 0;
LONG volatile g_locks = 0;

} // namespace

const CLSID kLibraryClassId = {0x99F3B825, 0xBDAB, 0x4231, {0x8E, 0xDB, 0x5A, 0x36, 0x9C, 0x2A, 0x2F, 0x80}};

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
void AddObject() { InterlockedIncrement(&g_objects); }
void ReleaseObject() { InterlockedDecrement(&g_objects); }
void LockModule(bool lock) { lock ? InterlockedIncrement(&g_locks) : InterlockedDecrement(&g_locks); }
bool ModuleInUse() { return g_objects != 0 || g_locks != 0; }

// The buffer must hold kResourceTextSize units; it is emptied first, so a missing string reads as
// empty text.
int LoadResourceText(UINT id, wchar_t* buffer)
{
    buffer[0] = L'\0';
    return LoadStringW(g_instance, id, buffer, kResourceTextSize);
}

HRESULT AnswerInterface(REFIID iid, void** out, std::initializer_list<InterfaceEntry> table)
{
    if (!out)
        return E_POINTER;
    for (const InterfaceEntry& entry : table)
        if (IsEqualIID(iid, entry.iid)) {
            // The reference taken here belongs to the caller.
            entry.object->AddRef();
            *out = entry.object;
            return S_OK;
        }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::wstring UninstallParameters(const char* commandLine)
{
    std::wstring parameters = L"rundll.exe setupx.dll,InstallHinfSection DefaultUninstall 132 ";
    if (commandLine) {
        int n = MultiByteToWideChar(CP_ACP, 0, commandLine, -1, nullptr, 0);
        // The length counts the terminator: "abc" gives 4 and is cut to 3 below. An empty text (1)
        // or a failure (0) adds nothing.
        if (n > 1) {
            std::wstring wide(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(CP_ACP, 0, commandLine, -1, wide.data(), n);
            wide.resize(static_cast<size_t>(n - 1));
            parameters += wide;
        }
    }
    return parameters;
}

} // namespace zwshell

