// Port record: sixteen fields, seven of them owned blocks.
#include "owned_fields.h"
#include "zwmodgen.h"

// With seven pointers among the fields, this holds only where pointers take 4 bytes.
static_assert(sizeof(VPortData) == 64, "sixteen 4-byte fields");

namespace {

// The first list names the owned blocks, the second the plain values. Together 7 and 9 cover all
// sixteen fields; a new field must join the right list and change its count.
constexpr RecordFields<VPortData, 7, 9> kFields = {
    {&VPortData::field15, &VPortData::field1, &VPortData::field2, &VPortData::field11,
     &VPortData::field12, &VPortData::field13, &VPortData::field14},
    {&VPortData::field0, &VPortData::field3, &VPortData::field4, &VPortData::field5, &VPortData::field6,
     &VPortData::field7, &VPortData::field8, &VPortData::field9, &VPortData::field10},
};

} // namespace

VPortData::VPortData()
    : field0(0), field1(nullptr), field2(nullptr), field3(0), field4(0), field5(0), field6(0), field7(0),
      field8(0), field9(0), field10(0), field11(nullptr), field12(nullptr), field13(nullptr),
      field14(nullptr), field15(nullptr)
{
}

VPortData::~VPortData()
{
    FreeOwned(*this, kFields);
}

// The source is not const, because TakeOver receives it as a modifiable record.
VPortData& VPortData::operator=(VPortData& source)
{
    TakeOver(*this, source, kFields);
    return *this;
}
