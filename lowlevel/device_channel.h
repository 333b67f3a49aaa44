// The road to the kernel driver or the VxD: open, close and synchronous
// device-control requests. The module opens the real devices through
// Win32DeviceChannel; tests of the core hand in channels of their own.
#pragma once

#include <cstdint>

namespace hbr {

class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;
    virtual bool IsOpen() const = 0;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // One request; true when the device reports success. out is null when
    // the request has no output.
    virtual bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) = 0;
};

} // namespace hbr
