// Factories of the double's objects.
#pragma once

#include "stq_interface.h"

namespace stqdbl {

qx::stq::Environment* NewEnvironment();
qx::stq::ValueContainer* NewContainer();
qx::stq::InstList* NewInstList();
// An object of the named interface kind, for calls by slot; null for an
// unknown kind.
qx::stq::Unknown* NewOfKind(const char* kind);

} // namespace stqdbl
