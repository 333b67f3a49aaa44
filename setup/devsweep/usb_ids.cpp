#include "usb_ids.h"

namespace devsweep {

namespace {
// Each prefix is 21 characters: enumerator, vendor and product.
constexpr std::string_view kSweptPrefixes[] = {
    "USB\\VID_FF94&PID_1111",
    "USB\\VID_0694&PID_0002",
    "USB\\VID_03EB&PID_6124",
};
} // namespace

bool IsSweptUsbInstanceId(std::string_view instanceId)
{
    for (std::string_view prefix : kSweptPrefixes)
        if (instanceId.starts_with(prefix))
            return true;
    return false;
}

} // namespace devsweep
