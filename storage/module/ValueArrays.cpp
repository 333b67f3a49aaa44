#include "ValueArrays.h"

#include "ExportFrame.h"

namespace zwstorage {

namespace {

// Element 0 of a new one-element array in out, holding n bytes; null when
// a handle could not be made.
HostHandle MakeValueArray(HandleArray* out, int32_t n)
{
    DisposeHandleArray(out);
    // A handle that the engine makes is live unless it is null.
    *out = reinterpret_cast<HandleArray>(DSNewHClr(8));
    if (!*out)
        return nullptr;
    (**out)->count = 1;
    HostHandle value = DSNewHClr(n + 5);
    if (!value)
        return nullptr;
    (**out)->elements[0] = value;
    *static_cast<int32_t*>(*value) = n;
    return value;
}

} // namespace

HostHandle NewValueArray(HandleArray* out, int32_t n)
{
    if (n < 0 || n > 0x7FFFFFFF - 5)
        throw ExportFailure{kErrNoHandle};
    HostHandle value = MakeValueArray(out, n);
    if (!value)
        throw ExportFailure{kErrNoHandle};
    return value;
}

void WriteFailureValue(HandleArray* out)
{
    MakeValueArray(out, 4);
}

} // namespace zwstorage
