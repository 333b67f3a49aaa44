// Removing the swept USB devices from the system's device list.
#pragma once

namespace devsweep {

// Removes every device entry of the current hardware profile, present or not,
// in the modem, ports, USB and the product's own setup class whose instance
// ID begins with a swept USB ID. Failures are passed over.
void RemoveMatchingUsbDevices();

} // namespace devsweep
