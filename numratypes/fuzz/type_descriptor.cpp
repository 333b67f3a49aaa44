// Flattened type descriptors that callers hand to the conversions, read as
// the conversions read them: the whole descriptor, the matrix descriptor,
// array elements, and the elements of model clusters.
//
// Precondition (the engine's): a descriptor holds at least as many readable
// bytes as its size field states. The fuzz input is a descriptor; when its
// size field states more than the input holds, it is cut to the input's size.
//
// Invariants: every descriptor that the reader hands out, at any depth, lies
// inside its parent and has a size of at least 4; dimension and element
// counts are never negative; the elements of a cluster follow each other
// directly from byte 6 on; a matrix descriptor is an array of doubles or
// complex numbers with at least one dimension.
#include "fuzz_check.h"
#include "type_descriptor.h"

#include <cstring>
#include <optional>
#include <vector>

using namespace numratypes;

namespace {

// The deepest nesting a descriptor of 32767 bytes can reach is about 8000;
// the walk below stops earlier to stay fast.
constexpr int kMaxDepth = 64;
constexpr int kMaxClusterElements = 64;

bool Within(const Descriptor& inner, const Descriptor& outer)
{
    return inner.Bytes() >= outer.Bytes() && inner.Size() >= 4 &&
           inner.Bytes() + inner.Size() <= outer.Bytes() + outer.Size();
}

void Walk(const Descriptor& d, int depth)
{
    FUZZ_CHECK(d.Size() >= 4);
    if (depth > kMaxDepth)
        return;
    if (std::optional<int> dims = d.Dimensions()) {
        FUZZ_CHECK(d.Code() == kTypeArray && *dims >= 0);
        if (std::optional<Descriptor> element = d.Element()) {
            FUZZ_CHECK(Within(*element, d));
            FUZZ_CHECK(element->Bytes() == d.Bytes() + 6 + 4 * size_t(*dims));
            FUZZ_CHECK(d.ElementCode() == element->Code());
            Walk(*element, depth + 1);
        } else {
            FUZZ_CHECK(d.ElementCode() == 0);
        }
    } else {
        FUZZ_CHECK(!d.Element() && d.ElementCode() == 0);
    }
    if (std::optional<int> count = d.ElementCount()) {
        FUZZ_CHECK(d.Code() == kTypeCluster && *count >= 0);
        const uint8_t* next = d.Bytes() + 6;
        for (int i = 0; i < *count && i < kMaxClusterElements; ++i) {
            std::optional<Descriptor> element = d.ClusterElement(i);
            if (!element)
                break;
            FUZZ_CHECK(Within(*element, d) && element->Bytes() == next);
            next = element->Bytes() + element->Size();
            Walk(*element, depth + 1);
        }
        FUZZ_CHECK(!d.ClusterElement(-1) && !d.ClusterElement(*count));
    } else {
        FUZZ_CHECK(!d.ClusterElement(0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 0x7FFF)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    int16_t stated;
    std::memcpy(&stated, bytes.data(), 2);
    if (stated > static_cast<int16_t>(size)) {
        stated = static_cast<int16_t>(size);
        std::memcpy(bytes.data(), &stated, 2);
    }
    // Exactly the stated bytes are readable, so that a read beyond them is a finding.
    std::vector<uint8_t> descriptor(bytes.begin(), bytes.begin() + (stated < 4 ? 4 : stated));

    std::optional<Descriptor> d = Descriptor::At(descriptor.data());
    FUZZ_CHECK(d.has_value() == (stated >= 4));
    FUZZ_CHECK(!Descriptor::At(nullptr));
    if (!d)
        return 0;
    FUZZ_CHECK(d->Bytes() == descriptor.data() && d->Size() == stated);
    Walk(*d, 0);

    if (std::optional<Descriptor> matrix = MatrixDescriptor(descriptor.data())) {
        FUZZ_CHECK(matrix->Code() == kTypeArray && matrix->Dimensions().value_or(0) >= 1);
        FUZZ_CHECK(matrix->ElementCode() == kTypeDouble || matrix->ElementCode() == kTypeComplex);
    }
    // The parts of a model are matrix descriptors among the cluster's elements.
    for (int i = 0; i < 4; ++i)
        if (std::optional<Descriptor> part = d->ClusterElement(i))
            if (std::optional<Descriptor> matrix = MatrixDescriptor(part->Bytes()))
                FUZZ_CHECK(Within(*matrix, *d));
    return 0;
}
