// Frame record: six plain fields.
#include "zwmodgen.h"

// Stops the build if a change of fields alters the record's size.
static_assert(sizeof(VFrameData) == 24, "six 4-byte fields");

VFrameData::VFrameData() : field0(0), field1(0), field2(0), field3(0), field4(0), field5(0) {}

VFrameData::~VFrameData() = default;

// Plain copying leaves the source unchanged, so it can be const.
VFrameData& VFrameData::operator=(const VFrameData& source)
{
    field0 = source.field0;
    field1 = source.field1;
    field2 = source.field2;
    field3 = source.field3;
    field4 = source.field4;
    field5 = source.field5;
    return *this;
}
