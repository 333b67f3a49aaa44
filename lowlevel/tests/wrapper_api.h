// The exports of hbrvxdWrapper.dll as a caller outside the system sees them
// (Windows API convention; every argument a 32-bit slot).
#pragma once

#include <windows.h>

#include <cstdint>

// The members are function pointers that stay null until Load has bound them, so check its result
// before calling through any of them.
struct WrapperApi {
    // The bound pointers are valid only while this module stays loaded.
    HMODULE module = nullptr;
    int32_t(__stdcall* DriverLoaded)() = nullptr;
    uint8_t(__stdcall* Inp)(uint32_t port) = nullptr;
    uint32_t(__stdcall* Inpd)(uint32_t port) = nullptr;
    uint16_t(__stdcall* Inpw)(uint32_t port) = nullptr;
    uint8_t(__stdcall* Outp)(uint32_t port, uint32_t value) = nullptr;
    uint32_t(__stdcall* Outpd)(uint32_t port, uint32_t value) = nullptr;
    uint16_t(__stdcall* Outpw)(uint32_t port, uint32_t value) = nullptr;
    void(__stdcall* DisableInterrupts)() = nullptr;
    void(__stdcall* EnableInterrupts)() = nullptr;
    uint32_t(__stdcall* GetInterruptState)() = nullptr;
    // The address and the handle come back through the last two pointers; Unmap takes the handle,
    // not the address.
    int32_t(__stdcall* Map)(uint32_t physical, uint32_t count, void** address, int32_t* handle) = nullptr;
    int32_t(__stdcall* Read)(uint32_t physical, void* buffer, uint32_t count) = nullptr;
    int32_t(__stdcall* ReadEx)(uint32_t physical, void* buffer, uint32_t count, uint32_t unit) = nullptr;
    int32_t(__stdcall* Unmap)(int32_t handle) = nullptr;
    int32_t(__stdcall* Write)(uint32_t physical, const void* buffer, uint32_t count) = nullptr;
    int32_t(__stdcall* WriteEx)(uint32_t physical, const void* buffer, uint32_t count, uint32_t unit) = nullptr;

    // Loads the module from the program's folder and binds every export;
    // false when the load or a name fails.
    bool Load()
    {
        module = LoadLibraryA("hbrvxdWrapper.dll");
        if (!module)
            return false;
        // The chain stops at the first name that is not found: that member and those after it are
        // null, while the earlier ones are already bound.
        return Bind(DriverLoaded, "HBRLowLevelSupportDriverLoaded") && Bind(Inp, "HBR_inp") &&
               Bind(Inpd, "HBR_inpd") && Bind(Inpw, "HBR_inpw") && Bind(Outp, "HBR_outp") &&
               Bind(Outpd, "HBR_outpd") && Bind(Outpw, "HBR_outpw") && Bind(DisableInterrupts, "DisableInterrupts") &&
               Bind(EnableInterrupts, "EnableInterrupts") && Bind(GetInterruptState, "GetInterruptState") &&
               Bind(Map, "MapPhysicalMemory") && Bind(Read, "ReadFromPhysicalMemory") &&
               Bind(ReadEx, "ReadFromPhysicalMemoryEx") && Bind(Unmap, "UnMapPhysicalMemory") &&
               Bind(Write, "WriteToPhysicalMemory") && Bind(WriteEx, "WriteToPhysicalMemoryEx");
    }

private:
    // Fn is deduced from the member, so the declared signature alone decides how the export is
    // called. GetProcAddress finds it by name and checks no types; under __stdcall on 32-bit x86
    // the callee removes the arguments, so a wrong argument list would unbalance the stack.
    template <typename Fn>
    bool Bind(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return fn != nullptr;
    }
};
