// The library's locks (locks.h) in the fuzz targets: one thread, so a lock
// is a hold count. Taking a lock while another one is held is a finding,
// as the library's locks are never nested.
#pragma once

namespace nativelocks {

// While set, the locks cannot be created.
void FailCreation(bool fail);
// Whether this thread holds a lock.
bool Held();

} // namespace nativelocks
