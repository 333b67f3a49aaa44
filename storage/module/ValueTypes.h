// The storage type codes that carry values, described once: the width of
// an element and the storage interface's scalar and run operations of each.
#pragma once

#include "stq_interface.h"

#include <cstdint>

namespace zwstorage {

struct ValueType {
    int32_t code;
    int32_t size; // bytes of one element; 0 for the text types 23 and 24
    // The scalar getter and setter over `size` bytes; get is null where the
    // type is not read as a scalar (the 8-byte integers).
    void (*get)(qx::stq::Value& value, uint8_t* to);
    void (*set)(qx::stq::ExtendedObject& object, const vrk::WString& name, const uint8_t* from);
    // A run's getter (all elements to an address) and setter (address,
    // count); null where the type is not read or written as a run.
    void (*copyRun)(qx::stq::ValueContainer& run, uint8_t* to);
    void (*fillRun)(qx::stq::ValueContainer& run, const uint8_t* from, int32_t count);

    bool text() const { return size == 0; }
};

// The value type of a code, or null when the code carries no value.
const ValueType* FindValueType(int32_t code);

} // namespace zwstorage
