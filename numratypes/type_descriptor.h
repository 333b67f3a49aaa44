// Reading flattened Zorwell type descriptors. A descriptor is read only
// within the size that its own size field states, and a nested descriptor
// only within its parent's. Plain functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace numratypes {

enum TypeCode : uint8_t {
    kTypeDouble = 0x0A,
    kTypeComplex = 0x0D,
    kTypeString = 0x30,
    kTypeArray = 0x40,
    kTypeCluster = 0x50,
};

constexpr uint16_t kLabelFlag = 0x4000;

class Descriptor {
public:
    // The descriptor at td, trusting its size field; none for null or a
    // size below the four header bytes.
    static std::optional<Descriptor> At(const void* td);

    const uint8_t* Bytes() const { return bytes_; }
    uint16_t Size() const { return size_; }
    uint8_t Code() const { return bytes_[2]; }

    // Arrays: the number of dimensions and the element's descriptor.
    std::optional<int> Dimensions() const;
    std::optional<Descriptor> Element() const;
    // Code of the array's element; 0 when there is none.
    uint8_t ElementCode() const;

    // Clusters: the number of elements and element index (from 0).
    std::optional<int> ElementCount() const;
    std::optional<Descriptor> ClusterElement(int index) const;

private:
    Descriptor(const uint8_t* bytes, uint16_t size) : bytes_(bytes), size_(size) {}
    // The descriptor that starts offset bytes into this one, if it lies within.
    std::optional<Descriptor> Nested(size_t offset) const;
    std::optional<int16_t> Int16At(size_t offset) const;

    const uint8_t* bytes_;
    uint16_t size_;
};

// The array descriptor of a matrix (double or complex elements) with at
// least one dimension, else none.
std::optional<Descriptor> MatrixDescriptor(const void* td);

} // namespace numratypes
