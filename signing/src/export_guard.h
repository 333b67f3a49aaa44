// Keeps exceptions inside the library: an export's body runs here, and what
// it throws becomes a code.
#pragma once

#include "qxcrypt.h"

#include <new>

namespace qxc {

template <typename Body>
QXCErr Guarded(QXCErr onException, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QXC_NO_MEMORY;
    } catch (...) {
        return onException;
    }
}

inline bool IsEmptyText(const char* text)
{
    return text == nullptr || *text == '\0';
}

} // namespace qxc
