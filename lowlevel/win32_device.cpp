/*
 * Opens a device with the stored arguments, passes control requests through its handle and closes
 * it, with INVALID_HANDLE_VALUE marking the closed state.
 */
#include "win32_device.h"

namespace hbr {

bool Win32DeviceChannel::Open()
{
    handle_ = CreateFileA(arguments_.path, arguments_.access, arguments_.sharing, nullptr, arguments_.disposition,
                          arguments_.flags, nullptr);
    return IsOpen();
}

void Win32DeviceChannel::Close()
{
    if (IsOpen())
        CloseHandle(handle_);
    // Lets Close run again, as the destructor does, without closing the handle twice.
    handle_ = INVALID_HANDLE_VALUE;
}

bool Win32DeviceChannel::Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize)
{
    DWORD returned = 0;
    return DeviceIoControl(handle_, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr) != FALSE;
}

} // namespace hbr
