// The embedded descriptors, flattened at compile time from a description of
// each type, so that the tables are constant data of the module.
#include "type_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace numratypes {
namespace {

// Writes flattened descriptors; with no output it only measures.
class DescriptorWriter {
public:
    constexpr explicit DescriptorWriter(int16_t* out) : out_(out) {}
    constexpr size_t Size() const { return pos_; }

    // The size is not known until the contents are written, so 0 holds its place. The caller
    // passes the returned start to Close, with the same label, because the flag set here announces
    // the label that Close writes.
    constexpr size_t Open(uint8_t code, const char* label)
    {
        size_t start = pos_;
        Put16(0);
        Put16(static_cast<uint16_t>(code | (label ? kLabelFlag : 0)));
        return start;
    }
    // The label comes after the contents, as a length byte and its characters. A string descriptor
    // labelled "Model name" has 8 bytes before the label and 11 for it, and the 19 are padded to
    // 20.
    constexpr void Close(size_t start, const char* label)
    {
        if (label) {
            size_t length = 0;
            while (label[length])
                ++length;
            // One byte holds the length, so a label can have at most 255 characters.
            Put8(static_cast<uint8_t>(length));
            for (size_t i = 0; i < length; ++i)
                Put8(static_cast<uint8_t>(label[i]));
        }
        // The padding counts towards the size, so the next descriptor starts at an even offset,
        // which Patch16 relies on.
        if ((pos_ - start) % 2)
            Put8(0);
        Patch16(start, static_cast<uint16_t>(pos_ - start));
    }
    constexpr void Put16(uint16_t value)
    {
        Put8(static_cast<uint8_t>(value));
        Put8(static_cast<uint8_t>(value >> 8));
    }
    constexpr void Put32(uint32_t value)
    {
        Put16(static_cast<uint16_t>(value));
        Put16(static_cast<uint16_t>(value >> 16));
    }

private:
    // Bytes are stored into 16-bit words, little-endian, so that the
    // result is an array of the shorts that callers receive.
    constexpr void Put8(uint8_t value)
    {
        // Without output the position still advances, so measuring and writing go through the same
        // steps and reach the same size.
        if (out_) {
            uint16_t word = static_cast<uint16_t>(out_[pos_ / 2]);
            // Only one half of the word is replaced: the bytes 0x0A and then 0x00 give the word
            // 0x000A.
            word = pos_ % 2 ? static_cast<uint16_t>((word & 0x00FF) | (value << 8))
                            : static_cast<uint16_t>((word & 0xFF00) | value);
            out_[pos_ / 2] = static_cast<int16_t>(word);
        }
        ++pos_;
    }
    constexpr void Patch16(size_t at, uint16_t value)
    {
        if (out_)
            out_[at / 2] = static_cast<int16_t>(value); // descriptors start at even offsets
    }

    int16_t* out_;
    size_t pos_ = 0;
};

using W = DescriptorWriter;
using Describe = void (*)(W&);
// Written as the size of each string and each array dimension, in place of a fixed length.
constexpr uint32_t kVariable = 0xFFFFFFFF;

constexpr void Scalar(W& w, uint8_t code, const char* label = nullptr)
{
    // The inner Open call runs before Close, and with no contents or label the result is the four
    // header bytes alone.
    w.Close(w.Open(code, label), label);
}

constexpr void String(W& w, const char* label = nullptr)
{
    size_t start = w.Open(kTypeString, label);
    w.Put32(kVariable);
    w.Close(start, label);
}

// The element is a callable that writes a complete descriptor, with its own label, ahead of the
// array's label. Descriptor::Element depends on this layout. An unlabelled 1-D array of doubles
// takes 4 + 2 + 4 + 4 = 14 bytes.
template <typename Element>
constexpr void Array(W& w, int dims, Element element, const char* label = nullptr)
{
    size_t start = w.Open(kTypeArray, label);
    w.Put16(static_cast<uint16_t>(dims));
    for (int i = 0; i < dims; ++i)
        w.Put32(kVariable);
    element(w);
    w.Close(start, label);
}

// The fold over the comma operator writes the elements in argument order, which is the order that
// ClusterElement counts in.
template <typename... Elements>
constexpr void Cluster(W& w, const char* label, Elements... elements)
{
    size_t start = w.Open(kTypeCluster, label);
    w.Put16(sizeof...(elements));
    (elements(w), ...);
    w.Close(start, label);
}

constexpr auto kDoubleElement = [](W& w) { Scalar(w, kTypeDouble); };
constexpr auto kComplexElement = [](W& w) { Scalar(w, kTypeComplex); };
constexpr auto kStringElement = [](W& w) { String(w); };
constexpr auto kNumeric = [](W& w) { Scalar(w, kTypeDouble, "Numeric"); };
constexpr auto kComplexNumeric = [](W& w) { Scalar(w, kTypeComplex, "Numeric"); };
constexpr auto kLabelledString = [](W& w) { String(w, "String"); };

constexpr auto LabelledDouble(const char* label)
{
    // The label is captured by value because the returned lambda is used after this function has
    // ended.
    return [=](W& w) { Scalar(w, kTypeDouble, label); };
}
constexpr auto LabelledString(const char* label)
{
    return [=](W& w) { String(w, label); };
}
template <typename Element>
constexpr auto LabelledArray(int dims, Element element, const char* label)
{
    return [=](W& w) { Array(w, dims, element, label); };
}

// NumraToZWStateSpace writes to fixed offsets and takes the matrices from elements 1 to 4, so
// reordering anything here means changing that function too.
constexpr void StateSpaceModel(W& w)
{
    auto names = [](const char* label) { return LabelledArray(1, kLabelledString, label); };
    auto vector = [](const char* label) { return LabelledArray(1, kNumeric, label); };
    auto matrix = [](const char* label) { return LabelledArray(2, kNumeric, label); };
    auto properties = [=](W& w) {
        Cluster(w, "properties", LabelledString("Model name"), names("Input names"), names("Output names"),
                vector("Input Delays"), vector("Output Delays"), LabelledDouble("Sampling Time"),
                LabelledString("Notes"));
    };
    Cluster(w, "State-Space Model", properties, matrix("A"), matrix("B"), matrix("C"), matrix("D"),
            names("StateNames"), matrix("Transport Delay"));
}

constexpr void TransferFunction(W& w)
{
    // NumraToZWTransferFunction expects the two arrays as elements 0 and 1 and the delay after
    // their handles, at byte 8.
    Cluster(w, "Cluster", LabelledArray(1, kNumeric, "numerator"), LabelledArray(1, kNumeric, "denominator"),
            LabelledDouble("delay"));
}

constexpr void ZeroPoleGainModel(W& w)
{
    // The complex element type makes MatrixInto write zeros and poles as pairs of doubles, even
    // when the source matrix is real.
    Cluster(w, "Cluster", LabelledDouble("k"), LabelledArray(1, kComplexNumeric, "z"),
            LabelledArray(1, kComplexNumeric, "p"), LabelledDouble("delay"));
}

// First pass: the description runs without output, to find the array size that Flatten needs as a
// constant.
template <Describe describe>
constexpr size_t MeasuredSize()
{
    W w(nullptr);
    describe(w);
    return w.Size();
}

template <Describe describe>
constexpr auto Flatten()
{
    // Close pads every descriptor to an even size, so halving the byte count loses nothing.
    std::array<int16_t, MeasuredSize<describe>() / 2> words{};
    W w(words.data());
    describe(w);
    return words;
}

constexpr auto kRealScalarTd = Flatten<[](W& w) { Scalar(w, kTypeDouble); }>();
constexpr auto kComplexScalarTd = Flatten<[](W& w) { Scalar(w, kTypeComplex); }>();
constexpr auto kRealVectorTd = Flatten<[](W& w) { Array(w, 1, kDoubleElement); }>();
constexpr auto kComplexVectorTd = Flatten<[](W& w) { Array(w, 1, kComplexElement); }>();
constexpr auto kRealMatrixTd = Flatten<[](W& w) { Array(w, 2, kDoubleElement); }>();
constexpr auto kComplexMatrixTd = Flatten<[](W& w) { Array(w, 2, kComplexElement); }>();
constexpr auto kStringTd = Flatten<[](W& w) { String(w); }>();
constexpr auto kStringArrayTd = Flatten<[](W& w) { Array(w, 1, kStringElement); }>();
constexpr auto kStateSpaceTd = Flatten<StateSpaceModel>();
constexpr auto kTransferFunctionTd = Flatten<TransferFunction>();
constexpr auto kZeroPoleGainTd = Flatten<ZeroPoleGainModel>();

// A changed label or element that alters a size stops the build here. The transfer function has 6
// bytes of header and count, elements of 32, 34 and 10 bytes, and 8 for its label, which makes 90.
static_assert(kStateSpaceTd.size() * 2 == 436 && kTransferFunctionTd.size() * 2 == 90 &&
              kZeroPoleGainTd.size() * 2 == 78);

} // namespace

// Callers receive non-const pointers to these constant tables and only read them.
constinit short* const kTypeDescriptors[kTypeCount] = {
    const_cast<short*>(kRealScalarTd.data()),     const_cast<short*>(kComplexScalarTd.data()),
    const_cast<short*>(kRealVectorTd.data()),     const_cast<short*>(kComplexVectorTd.data()),
    const_cast<short*>(kRealMatrixTd.data()),     const_cast<short*>(kComplexMatrixTd.data()),
    const_cast<short*>(kStringTd.data()),         const_cast<short*>(kStringArrayTd.data()),
    const_cast<short*>(kStateSpaceTd.data()),     const_cast<short*>(kTransferFunctionTd.data()),
    const_cast<short*>(kZeroPoleGainTd.data()),
};

// Names and descriptors are matched by index, so both tables must keep the same order.
constinit char* const kTypeNames[kTypeCount] = {
    const_cast<char*>("Real Scalar"),
    const_cast<char*>("Complex Scalar"),
    const_cast<char*>("Real Vector"),
    const_cast<char*>("Complex Vector"),
    const_cast<char*>("Real Matrix"),
    const_cast<char*>("Complex Matrix"),
    const_cast<char*>("String"),
    const_cast<char*>("String Array"),
    const_cast<char*>("State-Space Model (MIMO)"),
    const_cast<char*>("Transfer Function (SISO)"),
    const_cast<char*>("Zero-Pole-Gain Model (SISO)"),
};

} // namespace numratypes
