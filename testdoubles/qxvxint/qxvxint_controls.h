// Control exports of the VXI driver library double, for tests. DriverDouble
// reaches them through the handle of the loaded qxvxint.dll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

class DriverDouble {
public:
    // The double's own statuses.
    static constexpr int16_t kInvalid = -10;    // an argument the driver does not take
    static constexpr int16_t kNoDevice = -11;   // no device at the logical address
    static constexpr int16_t kTimeout = -12;    // no reply, response or signal waiting
    static constexpr int16_t kBusError = -13;   // the bus did not respond
    static constexpr int16_t kBusy = -15;       // the servant already reads
    // Address spaces in the low two bits of access parameters (0: memory).
    static constexpr int32_t kA16 = 1, kA24 = 2, kA32 = 3;
    // Byte orders of a window.
    static constexpr int16_t kSwapped = 0, kAsStored = 1;
    // Device information fields: 0 the name; shorts 1 to 6 are what FindDevLA
    // compares (manufacturer, model, class, slot, mainframe, commander).
    static constexpr int16_t kFieldName = 0, kFieldManufacturer = 1, kFieldModel = 2, kFieldClass = 3;
    // The local controller's signal register: A16 0xC000 + 64 * its LA + 8.
    static constexpr uint32_t kSignalRegister = 8;

    explicit DriverDouble(HMODULE module) : module_(module) {}
    // The copy that the process has loaded (null handle when none).
    static DriverDouble Loaded() { return DriverDouble(GetModuleHandleA("qxvxint.dll")); }

    bool Present() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }

    // The next `times` calls of the entry return status; times 0: every call.
    void ScriptStatus(const char* entry, int32_t status, int32_t times = 1) const
    {
        Get<void (*)(const char*, int32_t, int32_t)>("QxDblScriptStatus")(entry, status, times);
    }
    // The next `times` calls of the entry return value whole and do nothing else.
    void ScriptResult(const char* entry, uint32_t value, int32_t times = 1) const
    {
        Get<void (*)(const char*, uint32_t, int32_t)>("QxDblScriptResult")(entry, value, times);
    }
    // Entries only log and answer their scripts (no handlers, bus, devices, threads).
    void PlainEntries(bool plain) const { Get<void (*)(int32_t)>("QxDblPlainEntries")(plain); }
    void LogCalls(bool log) const { Get<void (*)(int32_t)>("QxDblLogCalls")(log); }
    int32_t CallCount(const char* entry) const { return Get<int32_t (*)(const char*)>("QxDblCallCount")(entry); }
    // Argument words of the latest call of the entry; empty when none.
    std::vector<uint32_t> LastArgs(const char* entry) const
    {
        uint32_t words[8] = {};
        int32_t n = Get<int32_t (*)(const char*, uint32_t*)>("QxDblLastArgs")(entry, words);
        return n < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>(words, words + n);
    }
    struct Call {
        std::string entry;
        std::vector<uint32_t> args;
        DWORD thread = 0;
    };
    std::vector<Call> CallLog() const
    {
        auto at = Get<int32_t (*)(int32_t, char*, int32_t, uint32_t*, uint32_t*)>("QxDblCallAt");
        int32_t size = Get<int32_t (*)()>("QxDblCallLogSize")();
        std::vector<Call> log;
        for (int32_t i = 0; i < size; ++i) {
            char name[64];
            uint32_t words[8] = {};
            uint32_t thread = 0;
            int32_t n = at(i, name, sizeof name, words, &thread);
            if (n >= 0)
                log.push_back({name, std::vector<uint32_t>(words, words + n), thread});
        }
        return log;
    }
    // At the nth call from now of the entry, fn(context) runs on the calling thread first.
    void HookCall(const char* entry, int32_t nth, void (*fn)(void*), void* context) const
    {
        Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("QxDblHookCall")(entry, nth, fn, context);
    }
    void Reset() const { Get<void (*)()>("QxDblReset")(); }
    bool IsOpen() const { return Get<int32_t (*)()>("QxDblIsOpen")() != 0; }
    DWORD DeliveryThreadId() const { return Get<uint32_t (*)()>("QxDblDeliveryThreadId")(); }
    uint32_t Handler(int32_t type) const { return Get<uint32_t (*)(int32_t)>("QxDblHandler")(type); }
    int32_t BusErrorCounter() const { return Get<int32_t (*)()>("QxDblBusErrorCounter")(); }
    void SetBusErrorCounter(int32_t value) const { Get<void (*)(int32_t)>("QxDblSetBusErrorCounter")(value); }

    // Raises an event on the delivery thread; with wait, returns after the
    // handler returned: 1 delivered, 0 no handler; -1 driver not open, -2 time-out.
    int32_t Raise(int32_t type, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, bool wait = true) const
    {
        return Get<int32_t (*)(int32_t, uint32_t, uint32_t, uint32_t, int32_t)>("QxDblRaise")(type, a1, a2, a3, wait);
    }
    // Producer threads: thread p raises perThread events (p, n mod 16, n).
    int32_t StartProducers(int32_t type, int32_t threads, int32_t perThread, int32_t credit) const
    {
        return Get<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>("QxDblStartProducers")(type, threads, perThread, credit);
    }
    void GrantCredit(int32_t units) const { Get<void (*)(int32_t)>("QxDblGrantCredit")(units); }
    bool JoinProducers(int32_t timeoutMs) const { return Get<int32_t (*)(int32_t)>("QxDblJoinProducers")(timeoutMs) != 0; }
    int32_t Undelivered() const { return Get<int32_t (*)()>("QxDblUndelivered")(); }

    // The bus: silent ranges, memory as devices see it, windows, the local LA.
    void BusSilence(int32_t space, uint32_t first, uint32_t last) const
    {
        Get<void (*)(int32_t, uint32_t, uint32_t)>("QxDblBusSilence")(space, first, last);
    }
    bool BusRead(int32_t space, uint32_t address, void* out, int32_t bytes) const
    {
        return Get<int32_t (*)(int32_t, uint32_t, void*, int32_t)>("QxDblBusRead")(space, address, out, bytes) != 0;
    }
    bool BusWrite(int32_t space, uint32_t address, const void* in, int32_t bytes) const
    {
        return Get<int32_t (*)(int32_t, uint32_t, const void*, int32_t)>("QxDblBusWrite")(space, address, in, bytes) != 0;
    }
    int32_t WindowCount() const { return Get<int32_t (*)()>("QxDblWindowCount")(); }
    void SetMyLA(int32_t la) const { Get<void (*)(int32_t)>("QxDblSetMyLA")(la); }

    // Commander devices (made with CreateDevInfo): scripted replies and
    // responses, and what they received.
    bool DeviceReply(int32_t la, const std::string& bytes) const
    {
        return Get<int32_t (*)(int32_t, const void*, int32_t)>("QxDblDeviceReply")(
                   la, bytes.data(), static_cast<int32_t>(bytes.size())) != 0;
    }
    bool DeviceResponse(int32_t la, uint32_t response) const
    {
        return Get<int32_t (*)(int32_t, uint32_t)>("QxDblDeviceResponse")(la, response) != 0;
    }
    std::string DeviceWritten(int32_t la) const
    {
        auto fn = Get<int32_t (*)(int32_t, void*, int32_t)>("QxDblDeviceWritten");
        std::string text(static_cast<size_t>(std::max(fn(la, nullptr, 0), 0)), '\0');
        fn(la, text.data(), static_cast<int32_t>(text.size()));
        return text;
    }
    // A text field as the driver holds it: a field of 32 or more characters
    // is written whole into the caller's buffer, without a terminator.
    bool SetDeviceText(int32_t la, int32_t field, const std::string& text) const
    {
        return Get<int32_t (*)(int32_t, int32_t, const char*)>("QxDblSetDeviceText")(la, field, text.c_str()) != 0;
    }
    std::vector<uint32_t> DeviceCommands(int32_t la) const
    {
        auto fn = Get<int32_t (*)(int32_t, uint32_t*, int32_t)>("QxDblDeviceCommands");
        std::vector<uint32_t> commands(static_cast<size_t>(std::max(fn(la, nullptr, 0), 0)));
        fn(la, commands.data(), static_cast<int32_t>(commands.size()));
        return commands;
    }

    // The servant: completes a pending read (-1 when none is pending).
    int32_t ServantDeliver(const std::string& bytes, int32_t status = 0) const
    {
        return Get<int32_t (*)(const void*, int32_t, int32_t)>("QxDblServantDeliver")(
            bytes.data(), static_cast<int32_t>(bytes.size()), status);
    }
    int32_t ServantPending() const { return Get<int32_t (*)()>("QxDblServantPending")(); }
    std::string ServantWritten() const
    {
        auto fn = Get<int32_t (*)(void*, int32_t)>("QxDblServantWritten");
        std::string text(static_cast<size_t>(fn(nullptr, 0)), '\0');
        fn(text.data(), static_cast<int32_t>(text.size()));
        return text;
    }
    int32_t SharedBlocks() const { return Get<int32_t (*)()>("QxDblSharedBlocks")(); }

private:
    template <typename Fn>
    Fn Get(const char* name) const
    {
        FARPROC fn = module_ ? GetProcAddress(module_, name) : nullptr;
        if (!fn) {
            std::fprintf(stderr, "driver double lacks %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(fn));
    }
    HMODULE module_;
};
