// Device instance IDs as devsweep matches them against its three USB IDs.
//
// Precondition (the sweep's): the ID is the NUL-terminated text that the
// system wrote into a buffer of 256 characters. The fuzz input, cut at its
// first NUL and to 255 bytes, is the ID.
//
// Invariants: an ID matches exactly when its first 21 characters are one of
// the three prefixes, byte for byte; so a match is at least 21 characters
// long, and an ID that differs from a matching one in the case of a letter
// among its first 21 characters does not match.
#include "fuzz_check.h"
#include "usb_ids.h"

#include <string>
#include <string_view>

using namespace devsweep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string id(InputText(data, size, 255));

    const bool swept = IsSweptUsbInstanceId(id);
    const std::string_view start = std::string_view(id).substr(0, 21);
    FUZZ_CHECK(swept == (start == "USB\\VID_FF94&PID_1111" || start == "USB\\VID_0694&PID_0002" ||
                         start == "USB\\VID_03EB&PID_6124"));
    if (!swept)
        return 0;
    FUZZ_CHECK(id.size() >= 21);
    for (size_t i = 0; i < 21; ++i) {
        const char c = id[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter)
            continue;
        std::string other = id;
        other[i] = static_cast<char>(c ^ 0x20);
        FUZZ_CHECK(!IsSweptUsbInstanceId(other));
    }
    return 0;
}
