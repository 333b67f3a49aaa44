// The eleven type descriptors that the library embeds and hands out.
#pragma once

#include "type_descriptor.h"

namespace numratypes {

enum TypeIndex {
    kRealScalar,
    kComplexScalar,
    kRealVector,
    kComplexVector,
    kRealMatrix,
    kComplexMatrix,
    kString,
    kStringArray,
    kStateSpaceModel,
    kTransferFunction,
    kZeroPoleGainModel,
    kTypeCount,
};

extern short* const kTypeDescriptors[kTypeCount];
extern char* const kTypeNames[kTypeCount];

// An embedded descriptor; all of them are well formed.
inline Descriptor EmbeddedType(TypeIndex index)
{
    return *Descriptor::At(kTypeDescriptors[index]);
}

} // namespace numratypes
