// What both conversion directions share: the malloc'ed result buffer, the
// conversion that grows it, and installing the substitution callback.
#pragma once

#include "Exception.h"
#include "Memory.h"
#include "icu.h"

#include <cstdlib>

namespace qx::vrk::osdep {

template <typename Char>
class ConversionBuffer {
public:
    explicit ConversionBuffer(std::size_t units) { resize(units); }
    ConversionBuffer(const ConversionBuffer&) = delete;
    ConversionBuffer& operator=(const ConversionBuffer&) = delete;
    ~ConversionBuffer() { std::free(data_); }

    void resize(std::size_t units)
    {
        void* grown = std::realloc(data_, units * sizeof(Char));
        if (!grown)
            throw BadAllocation();
        data_ = static_cast<Char*>(grown);
    }
    Char* get() const { return data_; }
    Char* release()
    {
        Char* data = data_;
        data_ = nullptr;
        return data;
    }

private:
    Char* data_ = nullptr;
};

// Runs convert(buffer, capacity, status) into a buffer of capacity + 1
// units; when ICU reports that the output does not fit, grows the buffer to
// the length it needs and converts again. Returns the terminated buffer.
template <typename Char, typename Convert>
Char* ConvertGrowing(std::size_t capacity, Convert convert)
{
    ConversionBuffer<Char> buffer(capacity + 1);
    int32_t status = 0;
    int32_t length = convert(buffer.get(), static_cast<int32_t>(capacity), &status);
    if (status == kIcuBufferOverflowError && length > static_cast<int32_t>(capacity)) {
        capacity = static_cast<std::size_t>(length);
        buffer.resize(capacity + 1);
        status = 0;
        length = convert(buffer.get(), static_cast<int32_t>(capacity), &status);
    }
    if (status > 0 || length < 0 || static_cast<std::size_t>(length) > capacity)
        QX_VRK_THROW(exception::Exception());
    buffer.get()[length] = 0;
    return buffer.release();
}

// Installs the callback with a new context from openContext through the
// table's setter; the converter's close frees the context. A context that
// cannot be made fails the conversion (BadAllocation).
template <typename Action>
void InstallSubstitution(IcuApi& icu, UConverter* converter, void* (*openContext)(IcuApi*), Action action,
                         void (*IcuApi::*setter)(UConverter*, Action, const void*, Action*, const void**,
                                                 UErrorCode*))
{
    auto* context = static_cast<SubstitutionContext*>(openContext(&icu));
    if (!context)
        throw BadAllocation();
    UErrorCode status = 0;
    (icu.*setter)(converter, action, context, reinterpret_cast<Action*>(&context->oldAction), &context->oldContext,
                  &status);
    if (status > 0) {
        std::free(context); // not installed
        QX_VRK_THROW(exception::InvalidLocale());
    }
}

} // namespace qx::vrk::osdep
