/*
 * Reads flattened type descriptors in place. A Descriptor is a pointer and a size into the
 * caller's bytes, so those bytes must outlive it. Descriptor::At takes the size from the header,
 * and Nested cuts inner descriptors out of their parent's range, which array and cluster lookups
 * build on. Anything missing or malformed comes back as an empty optional.
 */
#include "type_descriptor.h"

#include <cstring>

namespace numratypes {

namespace {

constexpr size_t kHeaderSize = 4;

std::optional<int16_t> ReadInt16(const uint8_t* bytes, size_t offset, size_t size)
{
    if (offset + 2 > size)
        return std::nullopt;
    int16_t value;
    std::memcpy(&value, bytes + offset, 2);
    return value;
}

} // namespace

std::optional<Descriptor> Descriptor::At(const void* td)
{
    if (!td)
        return std::nullopt;
    auto bytes = static_cast<const uint8_t*>(td);
    // The full size is not known yet, so the header size serves as the bound; the read at offset 0
    // then always succeeds.
    int16_t size = *ReadInt16(bytes, 0, kHeaderSize);
    // The comparison is signed, so a size with its top bit set is negative and refused too.
    if (size < static_cast<int16_t>(kHeaderSize))
        return std::nullopt;
    return Descriptor(bytes, static_cast<uint16_t>(size));
}

std::optional<int16_t> Descriptor::Int16At(size_t offset) const
{
    return ReadInt16(bytes_, offset, size_);
}

std::optional<Descriptor> Descriptor::Nested(size_t offset) const
{
    if (offset + kHeaderSize > size_)
        return std::nullopt;
    std::optional<int16_t> size = Int16At(offset);
    // The minimum size also ensures that ClusterElement moves forward with each step.
    if (!size || *size < static_cast<int16_t>(kHeaderSize) || offset + *size > size_)
        return std::nullopt;
    return Descriptor(bytes_ + offset, static_cast<uint16_t>(*size));
}

std::optional<int> Descriptor::Dimensions() const
{
    if (Code() != kTypeArray)
        return std::nullopt;
    std::optional<int16_t> dims = Int16At(4);
    if (!dims || *dims < 0)
        return std::nullopt;
    return *dims;
}

std::optional<Descriptor> Descriptor::Element() const
{
    std::optional<int> dims = Dimensions();
    if (!dims)
        return std::nullopt;
    // The element follows the header, a two-byte count and four bytes per dimension, so it starts
    // at byte 14 for two dimensions.
    return Nested(6 + 4 * static_cast<size_t>(*dims));
}

uint8_t Descriptor::ElementCode() const
{
    std::optional<Descriptor> element = Element();
    return element ? element->Code() : 0;
}

std::optional<int> Descriptor::ElementCount() const
{
    if (Code() != kTypeCluster)
        return std::nullopt;
    std::optional<int16_t> count = Int16At(4);
    if (!count || *count < 0)
        return std::nullopt;
    return *count;
}

std::optional<Descriptor> Descriptor::ClusterElement(int index) const
{
    std::optional<int> count = ElementCount();
    if (!count || index < 0 || index >= *count)
        return std::nullopt;
    // Elements vary in size, so reaching one means stepping over all those before it.
    size_t offset = 6;
    for (int i = 0;; ++i) {
        std::optional<Descriptor> element = Nested(offset);
        if (!element || i == index)
            return element;
        offset += element->Size();
    }
}

std::optional<Descriptor> MatrixDescriptor(const void* td)
{
    std::optional<Descriptor> d = Descriptor::At(td);
    if (!d || d->Code() != kTypeArray)
        return std::nullopt;
    std::optional<int> dims = d->Dimensions();
    uint8_t element = d->ElementCode();
    if (!dims || *dims < 1 || (element != kTypeDouble && element != kTypeComplex))
        return std::nullopt;
    return d;
}

} // namespace numratypes
