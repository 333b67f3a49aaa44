// Helpers of the NumraTypes tests: descriptors built from the layout rules,
// Zorwell values made and read through the engine double's handles, and
// the package double's table as the library's callback table.
#pragma once

#include "NumraTypes.h"
#include "numra_double.h"
#include "zwrt_api.h"

#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace numtest {

using Bytes = std::vector<uint8_t>;
using Complex = std::complex<double>;

// ---- Flattened descriptors: size, type word, type data, label, fill.
Bytes Scalar(uint8_t code, const std::string& label = "");
Bytes Str(const std::string& label = "");
Bytes Arr(int dims, const Bytes& element, const std::string& label = "");
Bytes Clu(const std::vector<Bytes>& elements, const std::string& label = "");
inline const short* Td(const Bytes& bytes) { return reinterpret_cast<const short*>(bytes.data()); }

constexpr uint8_t kDbl = 0x0A, kCpx = 0x0D;

// The library's embedded descriptors, by table position from 0.
const short* LibraryTd(int index);
Bytes LibraryTdBytes(int index); // a copy
enum { kRealScalar, kComplexScalar, kRealVector, kComplexVector, kRealMatrix, kComplexMatrix, kString,
       kStringArray, kStateSpace, kTransferFunction, kZeroPoleGain };

// ---- Zorwell values in engine handles.
HostHandle RealArray(const std::vector<int32_t>& dims, const std::vector<double>& values);
HostHandle ComplexArray(const std::vector<int32_t>& dims, const std::vector<Complex>& values);
HostHandle Text(const std::string& text);
HostHandle TextArray(const std::vector<std::optional<std::string>>& texts); // nullopt: a null handle

std::vector<int32_t> DimsOf(HostHandle h, int dims);
std::vector<double> RealsOf(HostHandle h, int dims);
std::vector<Complex> ComplexesOf(HostHandle h, int dims);
std::string TextOf(HostHandle h);                    // "" for a null handle
std::vector<std::string> TextsOf(HostHandle h);

// A cluster value: packed bytes with handles and doubles at offsets.
class Value {
public:
    explicit Value(size_t size) : bytes_(size, 0) {}
    char* Data() { return reinterpret_cast<char*>(bytes_.data()); }
    void Put(size_t offset, HostHandle h) { std::memcpy(&bytes_[offset], &h, 4); }
    void Put(size_t offset, double v) { std::memcpy(&bytes_[offset], &v, 8); }
    HostHandle HandleAt(size_t offset) const
    {
        HostHandle h;
        std::memcpy(&h, &bytes_[offset], 4);
        return h;
    }
    double DoubleAt(size_t offset) const
    {
        double v;
        std::memcpy(&v, &bytes_[offset], 8);
        return v;
    }

private:
    Bytes bytes_;
};

// Every handle that a value holds, walked by its descriptor: strings,
// arrays and the string handles inside string arrays.
std::vector<HostHandle> HandlesIn(const short* td, const char* data);

// ---- The package double as the library sees it.
inline const _NumraAPI* Api(const numradbl::Package& p) { return p.ApiAs<_NumraAPI>(); }

template <typename T>
T* As(void* object)
{
    return static_cast<T*>(object);
}
template <typename T>
const T* As(const void* object)
{
    return static_cast<const T*>(object);
}

std::vector<double> Plane(const double* plane, int n);

} // namespace numtest
