// Stand-in for the Windows 9x VxD of the hardware access library. Wine loads
// it from the application folder as a PE module and hands the device-control
// requests of a 9x process to its DeviceIoControl export. It answers the VxD
// codes 1 to 9, keeps 64 KiB of pretend physical memory, and logs every
// request for the tests.
#include "vxd_controls.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kMemorySize = 0x10000;
// Map answers: an invented linear address per first page.
constexpr uint32_t kLinearBase = 0xC0100000;

struct State {
    std::mutex lock;
    std::vector<vxdstandin::LoggedRequest> log;
    std::set<uint32_t> failing;
    std::vector<uint8_t> memory;
    State() { Reset(); }
    void Reset()
    {
        log.clear();
        failing.clear();
        memory.resize(kMemorySize);
        for (uint32_t i = 0; i < kMemorySize; ++i)
            memory[i] = uint8_t(i * 7 + 3);
    }
};

State& S()
{
    static State state;
    return state;
}

uint32_t U32At(const void* in, uint32_t inSize, uint32_t offset)
{
    uint32_t v = 0;
    if (in && offset + 4 <= inSize)
        std::memcpy(&v, static_cast<const uint8_t*>(in) + offset, 4);
    return v;
}

// Carries out one request that is not refused; false for a malformed one.
bool Serve(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t& answer)
{
    switch (code) {
    case 1:
        return inSize == 2;
    case 2: case 3: case 4: case 5:
        return true;
    case 6: case 7: {
        if (inSize < 12)
            return false;
        uint32_t address = U32At(in, inSize, 0), count = U32At(in, inSize, 4);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t& cell = S().memory[(address + i) % kMemorySize];
            if (code == 6) {
                if (!out || i >= outSize)
                    return false;
                static_cast<uint8_t*>(out)[i] = cell;
            } else {
                if (12 + i >= inSize)
                    return false;
                cell = static_cast<const uint8_t*>(in)[12 + i];
            }
        }
        return true;
    }
    case 8:
        if (inSize != 8 || !out || outSize < 4)
            return false;
        answer = kLinearBase + (U32At(in, inSize, 0) % 0x100) * kPage;
        std::memcpy(out, &answer, 4);
        return true;
    case 9:
        return inSize == 8;
    default:
        return false;
    }
}

} // namespace

extern "C" {

BOOL WINAPI VxdDeviceIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                               LPOVERLAPPED)
{
    std::lock_guard guard(S().lock);
    vxdstandin::LoggedRequest entry = {};
    entry.code = code;
    entry.inSize = inSize;
    if (in)
        std::memcpy(entry.in, in, inSize < vxdstandin::kMaxLoggedBytes ? inSize : vxdstandin::kMaxLoggedBytes);
    entry.outSize = outSize;
    entry.hadOutBuffer = out != nullptr;
    entry.hadReturnedCount = returned != nullptr;
    bool ok = !S().failing.count(code) && Serve(code, in, inSize, out, outSize, entry.answer);
    entry.succeeded = ok;
    if (returned)
        *returned = ok ? outSize : 0;
    S().log.push_back(entry);
    return ok ? TRUE : FALSE;
}

void WINAPI VxdStandInReset()
{
    std::lock_guard guard(S().lock);
    S().Reset();
}

void WINAPI VxdStandInFailCode(uint32_t code, uint32_t fail)
{
    std::lock_guard guard(S().lock);
    if (fail)
        S().failing.insert(code);
    else
        S().failing.erase(code);
}

uint32_t WINAPI VxdStandInLogCount()
{
    std::lock_guard guard(S().lock);
    return uint32_t(S().log.size());
}

BOOL WINAPI VxdStandInLogEntry(uint32_t index, vxdstandin::LoggedRequest* out)
{
    std::lock_guard guard(S().lock);
    if (index >= S().log.size() || !out)
        return FALSE;
    *out = S().log[index];
    return TRUE;
}

} // extern "C"
