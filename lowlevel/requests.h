// The device-control requests of the kernel driver and the VxD.
#pragma once

#include <cstdint>

namespace hbr::request {

// Device type 0x9000, buffered transfer, any access.
constexpr uint32_t NtCode(uint32_t function)
{
    return (0x9000u << 16) | (function << 2);
}

constexpr uint32_t kReadPort8 = NtCode(0x901);
constexpr uint32_t kReadPort16 = NtCode(0x902);
constexpr uint32_t kReadPort32 = NtCode(0x909);
constexpr uint32_t kWritePort8 = NtCode(0x903);
constexpr uint32_t kWritePort16 = NtCode(0x904);
constexpr uint32_t kWritePort32 = NtCode(0x90A);
constexpr uint32_t kReadMemory = NtCode(0x905);
constexpr uint32_t kWriteMemory = NtCode(0x906);
constexpr uint32_t kMapMemory = NtCode(0x907);
constexpr uint32_t kUnmapMemory = NtCode(0x908);

constexpr uint32_t kVxdInitialise = 1;
constexpr uint32_t kVxdInterruptsOff = 2;
constexpr uint32_t kVxdInterruptsOn = 3;
constexpr uint32_t kVxdTaskKeysOff = 4;
constexpr uint32_t kVxdTaskKeysOn = 5;
constexpr uint32_t kVxdReadMemory = 6;
constexpr uint32_t kVxdWriteMemory = 7;
constexpr uint32_t kVxdMapPages = 8;
constexpr uint32_t kVxdUnmapPages = 9;

// The header of the memory read and write requests.
struct MemoryHeader {
    uint32_t physicalAddress;
    uint32_t byteCount;
    uint32_t unit;
};
static_assert(sizeof(MemoryHeader) == 12);

constexpr uint32_t kPageSize = 4096;

} // namespace hbr::request
