// A device reached through CreateFile and DeviceIoControl.
#pragma once

#include "device_channel.h"

#include <windows.h>

namespace hbr {

struct DeviceOpenArguments {
    const char* path;
    DWORD access;
    DWORD sharing;
    DWORD disposition;
    DWORD flags;
};

class Win32DeviceChannel final : public DeviceChannel {
public:
    explicit Win32DeviceChannel(const DeviceOpenArguments& arguments) : arguments_(arguments) {}
    ~Win32DeviceChannel() override { Close(); }
    Win32DeviceChannel(const Win32DeviceChannel&) = delete;
    Win32DeviceChannel& operator=(const Win32DeviceChannel&) = delete;

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    bool Open() override;
    void Close() override;
    bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) override;

private:
    DeviceOpenArguments arguments_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The kernel driver, shared for reading and writing, synchronous.
constexpr DeviceOpenArguments kNtDriver{"\\\\.\\ZARIREDE", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL};
// The dynamic VxD: opening it loads it, closing the handle unloads it.
constexpr DeviceOpenArguments kVxd{"\\\\.\\HBR95VXD.VXD", 0, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE};

} // namespace hbr
