// What every export shares: mapping storage-interface codes, the guard that
// turns every exception into a code, and the error-text step.
#pragma once

#include "Refnums.h"
#include "stq_interface.h"

#include <cstdint>
#include <initializer_list>
#include <new>

namespace zwstorage {

struct CodeMapping {
    int32_t stqCode;
    int32_t result;
};

// -4112 and -1304 give -2556, the listed codes their result, any other -2500.
int32_t MapStqCode(int32_t code, std::initializer_list<CodeMapping> table = {});

// Runs work() (which returns the result) and turns every exception into a
// code: storage-interface errors by the mapping, everything else -2500.
template <typename Work, typename Map>
int32_t Guarded(Work work, Map map)
{
    try {
        return work();
    } catch (const qx::stq::Exception& e) {
        return map(e.code);
    } catch (...) {
        return kErrGeneric;
    }
}

template <typename Work>
int32_t Guarded(Work work)
{
    return Guarded(work, [](int32_t code) { return MapStqCode(code); });
}

// The error-text step: writes the operation's name into the error text
// (making it when it is not live) and returns the result, or -2500 when no
// text handle can be had.
int32_t WriteErrorText(HostStringHandle* errorText, const char* operation, int32_t result);

} // namespace zwstorage
