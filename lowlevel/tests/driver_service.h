// The test kernel driver as a kernel-driver service of the Wine prefix, and
// its private requests (log, failures).
#pragma once

#include "zarirede_controls.h"

#include <windows.h>

#include <string>

class DriverService {
public:
    static constexpr const char* kName = "zarirede_test";

    // Creates (or points at this build's driver) and starts the service;
    // returns "" or what failed.
    static std::string Start(const std::string& driverPath)
    {
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!scm)
            return "OpenSCManager " + std::to_string(GetLastError());
        SC_HANDLE service = CreateServiceA(scm, kName, kName, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                           SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, driverPath.c_str(), nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
        if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
            service = OpenServiceA(scm, kName, SERVICE_ALL_ACCESS);
            // A service left running by an earlier, interrupted run is
            // stopped first, so that this build's driver is the one loaded.
            if (service)
                StopAndWait(service);
            if (service)
                ChangeServiceConfigA(service, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                     driverPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        std::string error;
        if (!service)
            error = "CreateService " + std::to_string(GetLastError());
        else if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            error = "StartService " + std::to_string(GetLastError());
        else if (!WaitFor(service, SERVICE_RUNNING))
            error = "the service did not run";
        if (service)
            CloseServiceHandle(service);
        CloseServiceHandle(scm);
        return error;
    }

    // Stops the service (the driver unloads and its device goes).
    static bool Stop() { return WithService([](SC_HANDLE service) { return StopAndWait(service); }); }

    // Stops the service and deletes it from the prefix, so that no run
    // leaves it behind.
    static bool Remove()
    {
        return WithService([](SC_HANDLE service) { return StopAndWait(service) && DeleteService(service); });
    }

    // True when the prefix holds the service.
    static bool Exists()
    {
        return WithService([](SC_HANDLE) { return true; });
    }

private:
    template <typename Fn>
    static bool WithService(Fn fn)
    {
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!scm)
            return false;
        SC_HANDLE service = OpenServiceA(scm, kName, SERVICE_ALL_ACCESS);
        bool done = false;
        if (service) {
            done = fn(service);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(scm);
        return done;
    }

    static bool StopAndWait(SC_HANDLE service)
    {
        SERVICE_STATUS status;
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        return WaitFor(service, SERVICE_STOPPED);
    }

    static bool WaitFor(SC_HANDLE service, DWORD state)
    {
        for (int i = 0; i < 1000; ++i) {
            SERVICE_STATUS status;
            if (!QueryServiceStatus(service, &status))
                return false;
            if (status.dwCurrentState == state)
                return true;
            Sleep(20);
        }
        return false;
    }
};

// The test's own handle to the driver, for its private requests.
class DriverLog {
public:
    DriverLog()
    {
        handle_ = CreateFileA("\\\\.\\ZARIREDE", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~DriverLog()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    DriverLog(const DriverLog&) = delete;
    DriverLog& operator=(const DriverLog&) = delete;

    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Reset() { return Send(ZARIREDE_RESET, nullptr, 0, nullptr, 0); }
    bool Fail(uint32_t code, bool fail = true)
    {
        uint32_t in[2] = {code, fail ? 1u : 0u};
        return Send(ZARIREDE_FAIL_CODE, in, sizeof in, nullptr, 0);
    }
    uint32_t Count()
    {
        uint32_t count = 0;
        Send(ZARIREDE_LOG_COUNT, nullptr, 0, &count, sizeof count);
        return count;
    }
    ZariredeLogEntry Entry(uint32_t index)
    {
        ZariredeLogEntry entry = {};
        Send(ZARIREDE_LOG_ENTRY, &index, sizeof index, &entry, sizeof entry);
        return entry;
    }
    ZariredeLogEntry Last() { return Entry(Count() - 1); }

private:
    bool Send(uint32_t code, void* in, DWORD inSize, void* out, DWORD outSize)
    {
        DWORD returned = 0;
        return DeviceIoControl(handle_, code, in, inSize, out, outSize, &returned, nullptr) != FALSE;
    }
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
