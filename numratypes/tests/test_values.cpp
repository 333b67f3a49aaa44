/*
 * Builds flattened type descriptors and engine values byte by byte, and reads such values back for
 * the tests to compare. A descriptor is put together from the inside out, each nested one being a
 * complete byte string that its parent embeds. Values are laid out as one packed byte string first
 * and then copied into an engine handle, and the readers apply the same layout in reverse.
 * Pointers are stored as 4 bytes throughout, so the code needs a 32-bit build. Nothing here
 * disposes of the handles it makes.
 */
#include "test_values.h"

#include <gtest/gtest.h>

namespace numtest {
namespace {

// Writes the low byte first. Both bytes must already exist in b.
void Put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Append16(Bytes& b, uint16_t v)
{
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

// The low half goes first, so 0x00010002 becomes 02 00 01 00.
void Append32(Bytes& b, uint32_t v)
{
    Append16(b, static_cast<uint16_t>(v));
    Append16(b, static_cast<uint16_t>(v >> 16));
}

// Header, then the type data, then the label and the fill byte.
Bytes Describe(uint8_t code, const Bytes& typeData, const std::string& label)
{
    Bytes b;
    // Holds the place of the size, which is known only after the label and the fill byte.
    Append16(b, 0);
    // The flag 0x4000 tells a reader that a label follows the type data; a cluster with a label
    // gets 0x4050.
    Append16(b, static_cast<uint16_t>(code | (label.empty() ? 0 : 0x4000)));
    for (uint8_t byte : typeData)
        b.push_back(byte);
    if (!label.empty()) {
        // The length of the label is one byte, so a label can have at most 255 characters.
        b.push_back(static_cast<uint8_t>(label.size()));
        b.insert(b.end(), label.begin(), label.end());
    }
    // Descriptors have an even size, so that one placed after another starts on a whole word. The
    // label "ab" on a double gives 4 + 1 + 2 = 7 bytes and one fill byte.
    if (b.size() % 2)
        b.push_back(0);
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
}

int16_t Read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The block has exactly the size of the bytes given, and the caller holds the new handle.
HostHandle Block(const Bytes& bytes)
{
    HostHandle h = DSNewHandle(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

Bytes DimBytes(const std::vector<int32_t>& dims)
{
    Bytes b;
    for (int32_t d : dims)
        Append32(b, static_cast<uint32_t>(d));
    return b;
}

const uint8_t* BlockOf(HostHandle h)
{
    return static_cast<const uint8_t*>(*h);
}

// The product of the dimensions, 0 as soon as one of them is 0. They must not be negative, because
// the conversion to size_t would make them huge.
size_t ElementCount(HostHandle h, int dims)
{
    size_t n = 1;
    for (int32_t d : DimsOf(h, dims))
        n *= static_cast<size_t>(d);
    return n;
}


// Walks a descriptor's value and returns its size in a cluster.
size_t WalkOne(const uint8_t* td, const uint8_t* data, std::vector<HostHandle>& out)
{
    // The code is the low byte of the type word. The label flag lies in the next byte and so does
    // not disturb the switch.
    uint8_t code = td[2];
    HostHandle h;
    switch (code) {
    case kDbl:
        return 8;
    case kCpx:
        return 16;
    case 0x30:
        std::memcpy(&h, data, 4);
        if (h)
            out.push_back(h);
        // A null string still takes its slot, so the size is returned either way and the next
        // element is found at the right offset.
        return 4;
    case 0x40: {
        std::memcpy(&h, data, 4);
        if (!h)
            return 4;
        // The array's own handle comes before those of its elements.
        out.push_back(h);
        int dims = Read16(td + 4);
        // The element descriptor follows the size, the type word, the dimension count and 4 bytes
        // for each dimension; its code is 2 bytes further. With one dimension that is byte 12.
        if (td[6 + 4 * dims + 2] == 0x30) {
            size_t n = ElementCount(h, dims);
            for (size_t i = 0; i < n; ++i) {
                HostHandle e;
                std::memcpy(&e, BlockOf(h) + 4 * dims + 4 * i, 4);
                if (e)
                    out.push_back(e);
            }
        }
        return 4;
    }
    case 0x50: {
        int count = Read16(td + 4);
        const uint8_t* element = td + 6;
        size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            // Two cursors move together: the data by the size the walk returns, the descriptor by
            // its own size word. A string followed by a double gives the offsets 0 and 4 and the
            // total 12.
            offset += WalkOne(element, data + offset, out);
            element += Read16(element);
        }
        return offset;
    }
    }
    ADD_FAILURE() << "walk of unknown type " << int(code);
    return 0;
}

} // namespace

Bytes Scalar(uint8_t code, const std::string& label)
{
    return Describe(code, {}, label);
}

Bytes Str(const std::string& label)
{
    Bytes data;
    Append32(data, 0xFFFFFFFF);
    return Describe(0x30, data, label);
}

// The element descriptor is embedded whole. One dimension of doubles takes 4 + 2 + 4 + 4 = 14
// bytes.
Bytes Arr(int dims, const Bytes& element, const std::string& label)
{
    Bytes data;
    Append16(data, static_cast<uint16_t>(dims));
    for (int i = 0; i < dims; ++i)
        Append32(data, 0xFFFFFFFF);
    data.insert(data.end(), element.begin(), element.end());
    return Describe(0x40, data, label);
}

Bytes Clu(const std::vector<Bytes>& elements, const std::string& label)
{
    Bytes data;
    Append16(data, static_cast<uint16_t>(elements.size()));
    for (const Bytes& e : elements)
        data.insert(data.end(), e.begin(), e.end());
    return Describe(0x50, data, label);
}

// The pointer refers to the library's own table and the index is not checked against the count.
// Use LibraryTdBytes for bytes that may be changed.
const short* LibraryTd(int index)
{
    short** tds = nullptr;
    char** names = nullptr;
    int count = 0;
    getNumraTypeList(&tds, &names, &count);
    return tds[index];
}

Bytes LibraryTdBytes(int index)
{
    auto p = reinterpret_cast<const uint8_t*>(LibraryTd(index));
    return Bytes(p, p + Read16(p));
}

// The number of values is not compared with the dimensions, which lets tests build arrays with
// negative or oversized dimensions and no elements.
HostHandle RealArray(const std::vector<int32_t>& dims, const std::vector<double>& values)
{
    Bytes b = DimBytes(dims);
    const uint8_t* v = reinterpret_cast<const uint8_t*>(values.data());
    b.insert(b.end(), v, v + 8 * values.size());
    return Block(b);
}

HostHandle ComplexArray(const std::vector<int32_t>& dims, const std::vector<Complex>& values)
{
    Bytes b = DimBytes(dims);
    for (const Complex& c : values) {
        double parts[2] = {c.real(), c.imag()};
        const uint8_t* v = reinterpret_cast<const uint8_t*>(parts);
        b.insert(b.end(), v, v + 16);
    }
    return Block(b);
}

// The length goes in front and no terminator is added, so a zero byte inside the text survives.
HostHandle Text(const std::string& text)
{
    Bytes b;
    Append32(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return Block(b);
}

HostHandle TextArray(const std::vector<std::optional<std::string>>& texts)
{
    Bytes b = DimBytes({static_cast<int32_t>(texts.size())});
    for (const auto& t : texts) {
        HostHandle h = t ? Text(*t) : nullptr;
        b.resize(b.size() + 4);
        std::memcpy(&b[b.size() - 4], &h, 4);
    }
    return Block(b);
}

// The caller must pass the right number of dimensions, since the block does not record it, and a
// handle that is not null.
std::vector<int32_t> DimsOf(HostHandle h, int dims)
{
    std::vector<int32_t> sizes(dims);
    std::memcpy(sizes.data(), BlockOf(h), 4 * dims);
    return sizes;
}

std::vector<double> RealsOf(HostHandle h, int dims)
{
    std::vector<double> values(ElementCount(h, dims));
    std::memcpy(values.data(), BlockOf(h) + 4 * dims, 8 * values.size());
    return values;
}

std::vector<Complex> ComplexesOf(HostHandle h, int dims)
{
    std::vector<Complex> values(ElementCount(h, dims));
    for (size_t i = 0; i < values.size(); ++i) {
        double parts[2];
        std::memcpy(parts, BlockOf(h) + 4 * dims + 16 * i, 16);
        values[i] = {parts[0], parts[1]};
    }
    return values;
}

std::string TextOf(HostHandle h)
{
    if (!h)
        return "";
    int32_t n;
    std::memcpy(&n, BlockOf(h), 4);
    return std::string(reinterpret_cast<const char*>(BlockOf(h)) + 4, n);
}

std::vector<std::string> TextsOf(HostHandle h)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < ElementCount(h, 1); ++i) {
        HostHandle e;
        std::memcpy(&e, BlockOf(h) + 4 + 4 * i, 4);
        texts.push_back(TextOf(e));
    }
    return texts;
}

std::vector<HostHandle> HandlesIn(const short* td, const char* data)
{
    std::vector<HostHandle> out;
    WalkOne(reinterpret_cast<const uint8_t*>(td), reinterpret_cast<const uint8_t*>(data), out);
    return out;
}

// With n = 0 the plane is not read.
std::vector<double> Plane(const double* plane, int n)
{
    return std::vector<double>(plane, plane + n);
}

} // namespace numtest
