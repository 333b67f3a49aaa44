// The module's entry point and exports.
#include "class_factory.h"
#include "dllsearch.h"
#include "module.h"

#include <shellapi.h>

#include <string>

using namespace zwshell;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        SetModuleInstance(instance);
        // The lock is made before the engine is bound and deleted again if that fails. Returning
        // FALSE makes the loader send DLL_PROCESS_DETACH at once, so DeleteArchiveLock runs a
        // second time; its ready flag makes that harmless.
        InitArchiveLock();
        if (BindRuntime() != 0) {
            DeleteArchiveLock();
            return FALSE;
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        // At process termination the engine may already be gone: no calls into it.
        if (!reserved)
            ReleaseRuntime();
        DeleteArchiveLock();
        return TRUE;
    default:
        return TRUE;
    }
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, kLibraryClassId))
        return E_FAIL;
    return HandOut(new (std::nothrow) ClassFactory(), iid, out);
}

// COM may unload the module on S_OK, so that answer has to wait until ModuleInUse is false.
HRESULT WINAPI DllCanUnloadNow() { return ModuleInUse() ? S_FALSE : S_OK; }

// The signature is the one rundll32 expects of an entry point. Nothing is started unless the
// answer is Yes; a message box that fails returns 0 and ends here too.
void WINAPI Uninstall(HWND owner, HINSTANCE, LPSTR commandLine, int)
{
    wchar_t question[kResourceTextSize], caption[kResourceTextSize];
    LoadResourceText(14, question);
    LoadResourceText(15, caption);
    if (MessageBoxW(nullptr, question, caption, MB_YESNO | MB_ICONSTOP | MB_TASKMODAL) != IDYES)
        return;
    std::wstring parameters = UninstallParameters(commandLine);
    ShellExecuteW(owner, nullptr, L"start.exe", parameters.c_str(), nullptr, SW_SHOWMINIMIZED);
}

} // extern "C"
