// Generic parameter record: four fields, the first three owned blocks.
#include "owned_fields.h"
#include "zwmodgen.h"

// Three pointers and field3 fit 16 bytes only where pointers take 4 bytes.
static_assert(sizeof(VGenericData) == 16, "four 4-byte fields");

namespace {

constexpr RecordFields<VGenericData, 3, 1> kFields = {
    {&VGenericData::field0, &VGenericData::field1, &VGenericData::field2},
    {&VGenericData::field3},
};

} // namespace

// Null pointers keep FreeOwned from reading indeterminate values in a record that was never
// filled.
VGenericData::VGenericData() : field0(nullptr), field1(nullptr), field2(nullptr), field3(0) {}

VGenericData::~VGenericData()
{
    FreeOwned(*this, kFields);
}

VGenericData& VGenericData::operator=(VGenericData& source)
{
    TakeOver(*this, source, kFields);
    return *this;
}
