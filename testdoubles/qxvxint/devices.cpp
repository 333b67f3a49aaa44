// Devices of the driver double: the device information table, looked up by
// name (with * and ? wildcards) and by fields (-1 for any), and commander
// word serial exchanges with each device: what a program writes is kept,
// reads take the replies a test scripted, and a read or command with no
// reply or response waiting times out at once.
#include "driver_state.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace qxdbl {
namespace {

constexpr int kFieldName = 0;          // string field; the rest are numbered shorts and longs
constexpr int kFindFields = 6;         // manufacturer, model, class, slot, mainframe, commander
constexpr size_t kStringField = 32;    // written whole, without a terminator when full

struct Device {
    std::map<int, std::string> strings;
    std::map<int, int16_t> shorts;
    std::map<int, int32_t> longs;
    std::string written;                  // what the commander wrote
    std::deque<std::string> replies;      // read by WSrd, oldest first
    std::deque<uint32_t> responses;       // for commands that want one
    std::vector<uint32_t> commands;       // commands sent, as words
};

std::mutex g_lock;
std::map<int16_t, Device> g_devices;   // by logical address
int32_t g_timeout = 1000;

bool Matches(const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
    return *text != '\0' && (*pattern == '?' || *pattern == *text) && Matches(pattern + 1, text + 1);
}

// The device at the logical address (under the lock), or null.
Device* DeviceAt(int32_t la)
{
    auto it = g_devices.find(static_cast<int16_t>(la));
    return it == g_devices.end() ? nullptr : &it->second;
}

// Runs fn on the device at the logical address; no device: kNoDevice.
template <typename Fn>
uint32_t OnDevice(uint32_t laWord, int16_t scripted, Fn fn)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(Int16Of(laWord));
    if (!device)
        return StatusWord(Answered(scripted, kNoDevice));
    return StatusWord(Answered(scripted, fn(*device)));
}

// A numbered field into the caller's output; kInvalid when it was never set.
template <typename T>
int16_t Field(const std::map<int, T>& fields, uint32_t fieldWord, uint32_t outWord)
{
    auto it = fields.find(Int16Of(fieldWord));
    if (it == fields.end())
        return kInvalid;
    *Pointer<T>(outWord) = it->second;
    return 0;
}

// The device's next response into the caller's output; none waiting: a time-out.
int16_t TakeResponse(Device& d, void* out, int responseWidth)
{
    if (d.responses.empty())
        return kTimeout;
    std::memcpy(out, &d.responses.front(), responseWidth);
    d.responses.pop_front();
    return 0;
}

// A command that may want a response: (la, ..., wants response, response*).
uint32_t Command(const Call& call, int16_t status, uint32_t command, int responseWidth)
{
    uint32_t wants = call.args[call.count - 2] & 0xFFFF;
    void* response = Pointer<void>(call.args[call.count - 1]);
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        d.commands.push_back(command);
        return wants ? TakeResponse(d, response, responseWidth) : 0;
    });
}

uint32_t Response(const Call& call, int16_t status, int responseWidth)
{
    return OnDevice(call.args[0], status,
                    [&](Device& d) { return TakeResponse(d, Pointer<void>(call.args[1]), responseWidth); });
}

// For the entries that ask only that a device is there.
int16_t Present(Device&)
{
    return 0;
}

} // namespace

void ResetDevices()
{
    std::lock_guard guard(g_lock);
    g_devices.clear();
    g_timeout = 1000;
}

} // namespace qxdbl

using namespace qxdbl;

// (la): a fresh entry for the logical address 0 to 255.
QXDBL_BEHAVIOUR(CreateDevInfo)
{
    int16_t la = Int16Of(call.args[0]);
    if (la < 0 || la > 255)
        return StatusWord(Answered(status, kInvalid));
    std::lock_guard guard(g_lock);
    g_devices[la] = Device{};
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(SetDevInfoShort)
{
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        d.shorts[Int16Of(call.args[1])] = Int16Of(call.args[2]);
        return 0;
    });
}

QXDBL_BEHAVIOUR(SetDevInfoLong)
{
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        d.longs[Int16Of(call.args[1])] = static_cast<int32_t>(call.args[2]);
        return 0;
    });
}

QXDBL_BEHAVIOUR(SetDevInfoStr)
{
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        d.strings[Int16Of(call.args[1])] = Pointer<const char>(call.args[2]);
        return 0;
    });
}

QXDBL_BEHAVIOUR(GetDevInfoShort)
{
    return OnDevice(call.args[0], status, [&](Device& d) { return Field(d.shorts, call.args[1], call.args[2]); });
}

QXDBL_BEHAVIOUR(GetDevInfoLong)
{
    return OnDevice(call.args[0], status, [&](Device& d) { return Field(d.longs, call.args[1], call.args[2]); });
}

// The field's text into the caller's buffer: a text shorter than the field
// with its terminator, a full field of 32 bytes without one.
QXDBL_BEHAVIOUR(GetDevInfoStr)
{
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        auto it = d.strings.find(Int16Of(call.args[1]));
        if (it == d.strings.end())
            return kInvalid;
        const std::string& text = it->second;
        std::memcpy(Pointer<char>(call.args[2]), text.c_str(), std::min(text.size() + 1, kStringField));
        return 0;
    });
}

// (name, manufacturer, model, class, slot, mainframe, commander, la*): the
// lowest logical address whose entry matches; "" matches every name.
QXDBL_BEHAVIOUR(FindDevLA)
{
    const char* name = Pointer<const char>(call.args[0]);
    auto* la = Pointer<int16_t>(call.args[7]);
    std::lock_guard guard(g_lock);
    for (auto& [address, device] : g_devices) {
        auto text = device.strings.find(kFieldName);
        if (*name && !Matches(name, text == device.strings.end() ? "" : text->second.c_str()))
            continue;
        bool fits = true;
        for (int field = 1; field <= kFindFields && fits; ++field) {
            int16_t wanted = Int16Of(call.args[field]);
            auto value = device.shorts.find(field);
            fits = wanted == -1 || (value != device.shorts.end() && value->second == wanted);
        }
        if (fits) {
            *la = address;
            return StatusWord(status);
        }
    }
    *la = -1;
    return StatusWord(Answered(status, kNoDevice));
}

// (la, bytes, count, mode, written*)
QXDBL_BEHAVIOUR(WSwrt)
{
    auto* count = Pointer<uint32_t>(call.args[4]);
    *count = 0;
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        d.written.append(Pointer<const char>(call.args[1]), call.args[2]);
        *count = call.args[2];
        return 0;
    });
}

// (la, buffer, count, mode, read*): the next reply, as much as fits; the
// rest stays for the next read. No reply waiting: a time-out.
QXDBL_BEHAVIOUR(WSrd)
{
    auto* read = Pointer<uint32_t>(call.args[4]);
    *read = 0;
    return OnDevice(call.args[0], status, [&](Device& d) -> int16_t {
        if (d.replies.empty())
            return kTimeout;
        std::string& reply = d.replies.front();
        size_t n = std::min<size_t>(reply.size(), call.args[2]);
        std::memcpy(Pointer<char>(call.args[1]), reply.data(), n);
        reply.erase(0, n);
        if (reply.empty())
            d.replies.pop_front();
        *read = static_cast<uint32_t>(n);
        return 0;
    });
}

QXDBL_BEHAVIOUR(WScmd) { return Command(call, status, call.args[1] & 0xFFFF, 2); }
QXDBL_BEHAVIOUR(WSLcmd) { return Command(call, status, call.args[1], 4); }
QXDBL_BEHAVIOUR(WSEcmd) { return Command(call, status, call.args[2], 4); }
QXDBL_BEHAVIOUR(WSresp) { return Response(call, status, 2); }
QXDBL_BEHAVIOUR(WSLresp) { return Response(call, status, 4); }

QXDBL_BEHAVIOUR(WStrg) { return OnDevice(call.args[0], status, Present); }
QXDBL_BEHAVIOUR(WSclr) { return OnDevice(call.args[0], status, Present); }
QXDBL_BEHAVIOUR(WSabort) { return OnDevice(call.args[0], status, Present); }

// (time-out, actual*) and (actual*), in milliseconds.
QXDBL_BEHAVIOUR(WSsetTmo)
{
    std::lock_guard guard(g_lock);
    g_timeout = static_cast<int32_t>(call.args[0]);
    *Pointer<int32_t>(call.args[1]) = g_timeout;
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(WSgetTmo)
{
    std::lock_guard guard(g_lock);
    *Pointer<int32_t>(call.args[0]) = g_timeout;
    return StatusWord(status);
}

// The device's next reply to a read (any bytes); 0 when there is no device.
QXDBL_EXPORT int32_t QxDblDeviceReply(int32_t la, const void* bytes, int32_t count)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(la);
    if (!device || count < 0)
        return 0;
    device->replies.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(count));
    return 1;
}

// The device's next response to a command that wants one, or to WSresp.
QXDBL_EXPORT int32_t QxDblDeviceResponse(int32_t la, uint32_t response)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(la);
    if (!device)
        return 0;
    device->responses.push_back(response);
    return 1;
}

// What the commander wrote to the device: copies up to size bytes and
// returns the whole count (-1 when there is no device).
QXDBL_EXPORT int32_t QxDblDeviceWritten(int32_t la, void* out, int32_t size)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(la);
    if (!device)
        return -1;
    const std::string& written = device->written;
    if (out && size > 0)
        std::memcpy(out, written.data(), std::min<size_t>(written.size(), static_cast<size_t>(size)));
    return static_cast<int32_t>(written.size());
}

// A text field of the device as the driver holds it (longer than any
// program could set it); 0 when there is no device.
QXDBL_EXPORT int32_t QxDblSetDeviceText(int32_t la, int32_t field, const char* text)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(la);
    if (!device)
        return 0;
    device->strings[field] = text;
    return 1;
}

// The commands the device received (up to size of them); returns how many there were.
QXDBL_EXPORT int32_t QxDblDeviceCommands(int32_t la, uint32_t* out, int32_t size)
{
    std::lock_guard guard(g_lock);
    Device* device = DeviceAt(la);
    if (!device)
        return -1;
    const auto& commands = device->commands;
    for (int32_t i = 0; out && i < size && i < static_cast<int32_t>(commands.size()); ++i)
        out[i] = commands[i];
    return static_cast<int32_t>(commands.size());
}
