/*
 * Performs port input and output with x86 instructions and reads the interrupt flag. Reads are
 * zero-extended to 32 bits; writes return the whole value argument, even where only its low byte
 * or word is sent.
 */
#include "port_io.h"

namespace hbr {

uint32_t __stdcall PortIn8(uint32_t port)
{
    uint8_t value;
    // Ports are 16 bits wide, so higher bits of the argument are dropped.
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(uint16_t(port)));
    return value;
}

uint32_t __stdcall PortIn16(uint32_t port)
{
    uint16_t value;
    asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(uint16_t(port)));
    return value;
}

uint32_t __stdcall PortIn32(uint32_t port)
{
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(uint16_t(port)));
    return value;
}

uint32_t __stdcall PortOut8(uint32_t port, uint32_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(uint8_t(value)), "Nd"(uint16_t(port)));
    return value;
}

uint32_t __stdcall PortOut16(uint32_t port, uint32_t value)
{
    asm volatile("outw %w0, %w1" : : "a"(uint16_t(value)), "Nd"(uint16_t(port)));
    return value;
}

uint32_t __stdcall PortOut32(uint32_t port, uint32_t value)
{
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(uint16_t(port)));
    return value;
}

uint32_t ReadInterruptFlag()
{
    uint32_t flags;
    // The flags register cannot be moved directly, so it goes over the stack.
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return flags & 0x200;
}

} // namespace hbr
