/* Test kernel driver that stands in for the hardware access library's driver.
   It creates the device "ZARIREDE", answers each request code of the library
   with its buffer layout, keeps 64 KiB of pretend physical memory and pretend
   port registers, and logs every request. It never executes a port
   instruction; a map answers an invented address. Private requests reset the
   log, make chosen codes fail and read the log back. */
#include <ntddk.h>

#include "zarirede_controls.h"

/* Device type in the high word, function number from bit 2. The access and method bits stay 0,
   which means any access and buffered transfer, so 0x901 becomes 0x90002404 and input and output
   share one system buffer. */
#define NT_CODE(function) ((0x9000u << 16) | ((function) << 2))

enum {
    READ_PORT8 = NT_CODE(0x901),
    READ_PORT16 = NT_CODE(0x902),
    READ_PORT32 = NT_CODE(0x909),
    WRITE_PORT8 = NT_CODE(0x903),
    WRITE_PORT16 = NT_CODE(0x904),
    WRITE_PORT32 = NT_CODE(0x90A),
    READ_MEMORY = NT_CODE(0x905),
    WRITE_MEMORY = NT_CODE(0x906),
    MAP_MEMORY = NT_CODE(0x907),
    UNMAP_MEMORY = NT_CODE(0x908),
};

#define MEMORY_SIZE 0x10000u
#define PORT_COUNT 0x10000u
#define MAP_BASE 0x5A000000u
#define MAX_FAILING 16

/* Both names are static because Unload still needs the link name long after DriverEntry has
   returned. */
static UNICODE_STRING deviceName;
static UNICODE_STRING linkName;
static DEVICE_OBJECT* device;

static ZariredeLogEntry logEntries[ZARIREDE_MAX_LOG];
/* Entries below this count are valid; a reset only zeroes the count, and each entry is cleared
   when it is taken again. */
static uint32_t logCount;
static uint32_t failing[MAX_FAILING];
static uint32_t failingCount;
static uint8_t memory[MEMORY_SIZE];
static uint32_t ports[PORT_COUNT]; /* the last value written to each port */

static uint32_t ReadU32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t ReadU16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static void ResetState(void)
{
    uint32_t i;
    logCount = 0;
    failingCount = 0;
    /* Gives every byte a predictable start value, cut to 8 bits: address 0 holds 3, address 1
       holds 10 and address 37 holds 262 - 256 = 6. */
    for (i = 0; i < MEMORY_SIZE; ++i)
        memory[i] = (uint8_t)(i * 7 + 3);
    /* Repeats the low hex digit of the port number through all 32 bits, so port 0x3F8 starts as
       0x88888888. */
    for (i = 0; i < PORT_COUNT; ++i)
        ports[i] = 0x11111111u * (i & 0xF);
}

static int IsFailing(uint32_t code)
{
    uint32_t i;
    for (i = 0; i < failingCount; ++i)
        if (failing[i] == code)
            return 1;
    return 0;
}

static void SetFailing(uint32_t code, uint32_t fail)
{
    uint32_t i;
    for (i = 0; i < failingCount; ++i) {
        if (failing[i] == code) {
            /* The last code fills the gap, so clearing A in {A, B, C} leaves {C, B}. Order does
               not matter, as IsFailing scans the whole list. */
            if (!fail)
                failing[i] = failing[--failingCount];
            return;
        }
    }
    /* Reached only for a code not yet listed, so no code is held twice. Once MAX_FAILING codes are
       listed, a further one is ignored. */
    if (fail && failingCount < MAX_FAILING)
        failing[failingCount++] = code;
}

/* A port read answers the last value written to the port. */
static int ReadPort(uint8_t* buffer, uint32_t inSize, uint32_t outSize, uint32_t width, uint32_t* answer,
                    ULONG_PTR* information)
{
    uint32_t value;
    /* The sizes must fit exactly: a two-byte port number in, and as many bytes out as the port is
       wide. */
    if (inSize != 2 || outSize != width)
        return 0;
    /* The port number has to be read before the answer is written, since both occupy the start of
       the same buffer. */
    value = ports[ReadU16(buffer)];
    if (width == 1)
        value &= 0xFF;
    else if (width == 2)
        value &= 0xFFFF;
    *answer = value;
    buffer[0] = (uint8_t)value;
    if (width >= 2)
        buffer[1] = (uint8_t)(value >> 8);
    if (width == 4) {
        buffer[2] = (uint8_t)(value >> 16);
        buffer[3] = (uint8_t)(value >> 24);
    }
    *information = width;
    return 1;
}

static int WritePort(const uint8_t* buffer, uint32_t inSize, uint32_t width)
{
    uint16_t port;
    /* The 8 and 16 bit forms put the value right after the port, in 3 or 4 bytes. The 32 bit form
       takes 8 bytes, with the value at offset 4 and bytes 2 and 3 ignored. */
    if (inSize != (width == 4 ? 8u : 2u + width))
        return 0;
    port = ReadU16(buffer);
    /* Any width replaces the whole register: after an 8 bit write of 0x5A, a 32 bit read answers
       0x0000005A. */
    if (width == 1)
        ports[port] = buffer[2];
    else if (width == 2)
        ports[port] = ReadU16(buffer + 2);
    else
        ports[port] = ReadU32(buffer + 4);
    return 1;
}

static int Serve(uint32_t code, uint8_t* buffer, uint32_t inSize, uint32_t outSize, uint32_t* answer,
                 ULONG_PTR* information)
{
    uint32_t address, count, unit, i;
    switch (code) {
    case READ_PORT8: return ReadPort(buffer, inSize, outSize, 1, answer, information);
    case READ_PORT16: return ReadPort(buffer, inSize, outSize, 2, answer, information);
    case READ_PORT32: return ReadPort(buffer, inSize, outSize, 4, answer, information);
    case WRITE_PORT8: return WritePort(buffer, inSize, 1);
    case WRITE_PORT16: return WritePort(buffer, inSize, 2);
    case WRITE_PORT32: return WritePort(buffer, inSize, 4);
    case READ_MEMORY:
    case WRITE_MEMORY:
        if (inSize < 12)
            return 0;
        /* The three header fields are copied out first because a read overwrites the header with
           its data. */
        address = ReadU32(buffer);
        count = ReadU32(buffer + 4);
        unit = ReadU32(buffer + 8);
        /* Testing the unit first also keeps a zero unit from reaching the remainder. The unit only
           has to divide the count; the copying below goes byte by byte. */
        if ((unit != 1 && unit != 2 && unit != 4) || count % unit)
            return 0;
        if (code == READ_MEMORY) {
            if (inSize != 12 || outSize != count)
                return 0;
            /* Addresses wrap at 64 KiB, so two bytes from 0xFFFF come from offsets 0xFFFF and 0. */
            for (i = 0; i < count; ++i)
                buffer[i] = memory[(address + i) % MEMORY_SIZE];
            *information = count;
        } else {
            /* The subtraction cannot wrap, as at least 12 bytes were required above. The data must
               fill the rest of the input exactly. */
            if (inSize - 12 != count)
                return 0;
            for (i = 0; i < count; ++i)
                memory[(address + i) % MEMORY_SIZE] = buffer[12 + i];
        }
        return 1;
    /* Keeps the low 24 bits of the requested address, so 0x12345678 is answered with 0x5A345678.
       The second input word is not used, and nothing is recorded for the later unmap. */
    case MAP_MEMORY:
        if (inSize != 8 || outSize != 4)
            return 0;
        *answer = MAP_BASE + (ReadU32(buffer) & 0x00FFFFFFu);
        WriteU32(buffer, *answer);
        *information = 4;
        return 1;
    case UNMAP_MEMORY:
        return inSize == 4;
    default:
        return 0;
    }
}

static NTSTATUS Control(IRP* irp, IO_STACK_LOCATION* stack)
{
    uint32_t code = stack->Parameters.DeviceIoControl.IoControlCode;
    uint32_t inSize = stack->Parameters.DeviceIoControl.InputBufferLength;
    uint32_t outSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
    uint8_t* buffer = irp->AssociatedIrp.SystemBuffer;
    ZariredeLogEntry* entry;
    uint32_t i;

    /* Cleared first so that every path which returns no data, failures included, reports zero
       bytes. */
    irp->IoStatus.Information = 0;
    switch (code) {
    case ZARIREDE_RESET:
        ResetState();
        return STATUS_SUCCESS;
    case ZARIREDE_FAIL_CODE:
        if (inSize < 8)
            return STATUS_INVALID_PARAMETER;
        SetFailing(ReadU32(buffer), ReadU32(buffer + 4));
        return STATUS_SUCCESS;
    case ZARIREDE_LOG_COUNT:
        if (outSize < 4)
            return STATUS_BUFFER_TOO_SMALL;
        WriteU32(buffer, logCount);
        irp->IoStatus.Information = 4;
        return STATUS_SUCCESS;
    case ZARIREDE_LOG_ENTRY:
        if (inSize < 4 || outSize < sizeof(ZariredeLogEntry) || ReadU32(buffer) >= logCount)
            return STATUS_INVALID_PARAMETER;
        /* The index is read from the buffer before the call, so copying the entry over that same
           buffer does no harm. */
        RtlCopyMemory(buffer, &logEntries[ReadU32(buffer)], sizeof(ZariredeLogEntry));
        irp->IoStatus.Information = sizeof(ZariredeLogEntry);
        return STATUS_SUCCESS;
    default:
        break;
    }

    /* Only requests that are not private controls get here. When the log is full, the last entry
       is reused, so it shows the newest request while the count stays at the maximum. */
    entry = logCount < ZARIREDE_MAX_LOG ? &logEntries[logCount++] : &logEntries[ZARIREDE_MAX_LOG - 1];
    RtlZeroMemory(entry, sizeof *entry);
    entry->code = code;
    entry->inSize = inSize;
    entry->outSize = outSize;
    /* The input is saved before Serve runs, because the answer may overwrite it. Logging also
       precedes every check below, so failed requests appear with succeeded still 0. */
    for (i = 0; buffer && i < inSize && i < ZARIREDE_MAX_LOGGED_BYTES; ++i)
        entry->in[i] = buffer[i];
    if (IsFailing(code))
        return STATUS_UNSUCCESSFUL;
    /* With both sizes zero a null buffer goes on to Serve, whose size checks refuse the request
       before touching it. */
    if (!buffer && (inSize || outSize))
        return STATUS_INVALID_PARAMETER;
    /* The answer goes straight into the log entry, and the byte count into the request. */
    if (!Serve(code, buffer, inSize, outSize, &entry->answer, &irp->IoStatus.Information))
        return STATUS_INVALID_DEVICE_REQUEST;
    entry->succeeded = 1;
    return STATUS_SUCCESS;
}

static NTSTATUS WINAPI Dispatch(DEVICE_OBJECT* object, IRP* irp)
{
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    (void)object;
    if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL)
        status = Control(irp, stack);
    else
        irp->IoStatus.Information = 0;
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    /* Returns the local copy, because the request may no longer exist once it has been completed. */
    return status;
}

static void WINAPI Unload(DRIVER_OBJECT* driver)
{
    (void)driver;
    IoDeleteSymbolicLink(&linkName);
    IoDeleteDevice(device);
}

NTSTATUS WINAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registry)
{
    NTSTATUS status;
    (void)registry;
    /* Memory, ports and log must be ready before the device exists and can receive requests. */
    ResetState();
    RtlInitUnicodeString(&deviceName, L"\\Device\\ZARIREDE");
    RtlInitUnicodeString(&linkName, L"\\DosDevices\\ZARIREDE");
    driver->MajorFunction[IRP_MJ_CREATE] = Dispatch;
    driver->MajorFunction[IRP_MJ_CLOSE] = Dispatch;
    driver->MajorFunction[IRP_MJ_CLEANUP] = Dispatch;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Dispatch;
    driver->DriverUnload = Unload;
    status = IoCreateDevice(driver, 0, &deviceName, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (status != STATUS_SUCCESS)
        return status;
    status = IoCreateSymbolicLink(&linkName, &deviceName);
    /* Unload is not called when DriverEntry fails, so the device has to be removed here. */
    if (status != STATUS_SUCCESS)
        IoDeleteDevice(device);
    return status;
}
