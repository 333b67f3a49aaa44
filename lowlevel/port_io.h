// The processor's port instructions and interrupt flag, for the Windows 9x
// path, where the library performs port I/O itself.
#pragma once

#include <cstdint>

namespace hbr {

using PortInFn = uint32_t(__stdcall*)(uint32_t port);
using PortOutFn = uint32_t(__stdcall*)(uint32_t port, uint32_t value);

struct PortRoutines {
    PortInFn in8, in16, in32;
    PortOutFn out8, out16, out32;
};

uint32_t __stdcall PortIn8(uint32_t port);
uint32_t __stdcall PortIn16(uint32_t port);
uint32_t __stdcall PortIn32(uint32_t port);
uint32_t __stdcall PortOut8(uint32_t port, uint32_t value);
uint32_t __stdcall PortOut16(uint32_t port, uint32_t value);
uint32_t __stdcall PortOut32(uint32_t port, uint32_t value);

constexpr PortRoutines kProcessorPorts = {PortIn8, PortIn16, PortIn32, PortOut8, PortOut16, PortOut32};

// The flags register masked with the interrupt-enable flag (0x200).
uint32_t ReadInterruptFlag();

} // namespace hbr
