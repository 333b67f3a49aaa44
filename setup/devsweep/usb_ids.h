// The USB devices that devsweep removes, by the start of their instance IDs.
#pragma once

#include <string_view>

namespace devsweep {

// True when the device instance ID begins with one of the swept vendor and
// product IDs (compared byte for byte, so letter case matters).
bool IsSweptUsbInstanceId(std::string_view instanceId);

} // namespace devsweep
