// Zorwell values to new package objects. Every object is made through the
// caller's callback table; the library only fills in the values. A null
// result from the package, or a value that the descriptor does not
// describe, gives a null result.
#include "NumraTypes.h"
#include "host_value.h"
#include "type_table.h"

namespace numratypes {
namespace {

// Bytes per element in the host's arrays; a complex element is the real part followed by the
// imaginary part.
constexpr int kRealSize = 8;
constexpr int kComplexSize = 16;

// Expects a descriptor that has already been accepted as a numeric array, which the overload below
// ensures. The dimension count is read unchecked, and any element type other than double is
// treated as complex.
et_matrix* MatrixFrom(const Descriptor& td, const char* slot, const _NumraAPI* api)
{
    int dims = *td.Dimensions();
    bool real = td.ElementCode() == kTypeDouble;
    std::optional<ArrayBlock> array = ReadArray(slot, dims, real ? kRealSize : kComplexSize);
    if (!array)
        return nullptr;
    int32_t rows = array->Size(0);
    // A 1-D array of n elements becomes an n x 1 column.
    int32_t cols = dims == 1 ? 1 : array->Size(1);
    // Computed in 64 bits, because the product of two 32-bit sizes can overflow: 65536 x 65536 is
    // already 2^32.
    int64_t count = int64_t(rows) * cols;
    // With more than two dimensions only the first rows x cols elements are copied. A 2 x 3 x 2
    // array has 12 and supplies 6; a 2 x 3 x 0 array has none, so copying 6 would read past its
    // end.
    if (count > array->elements) // a further dimension of size 0
        return nullptr;
    et_matrix* matrix = api->newMatrix(rows, cols, real ? 1 : 0);
    if (!matrix)
        return nullptr;
    const uint8_t* elements = array->Elements();
    if (real) {
        // An empty matrix may have no plane at all, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (count)
            std::memcpy(matrix->real, elements, static_cast<size_t>(count) * kRealSize);
    } else {
        // Splits the interleaved pairs into two planes. For k = 2 the real part is read at byte 32
        // and the imaginary part at byte 40.
        for (int64_t k = 0; k < count; ++k) {
            std::memcpy(&matrix->real[k], elements + k * kComplexSize, 8);
            std::memcpy(&matrix->imag[k], elements + k * kComplexSize + 8, 8);
        }
    }
    return matrix;
}

// Entry for descriptors that still need checking. A missing descriptor and one that is no numeric
// array both end in a null result before the slot is read.
et_matrix* MatrixFrom(const std::optional<Descriptor>& td, const char* slot, const _NumraAPI* api)
{
    std::optional<Descriptor> matrix = td ? MatrixDescriptor(td->Bytes()) : std::nullopt;
    return matrix ? MatrixFrom(*matrix, slot, api) : nullptr;
}

// A new one-text package string holding bytes, NUL-terminated.
et_string* NewString(const _NumraAPI* api, const void* bytes, int32_t length)
{
    et_string* string = api->newString(length);
    if (!string)
        return nullptr;
    // At length 0 the callers pass a null pointer for bytes, so the copy has to be skipped.
    if (length > 0)
        std::memcpy(string->text, bytes, length);
    // Written at index length, so the package's buffer must have room for length + 1 bytes.
    string->text[length] = '\0';
    return string;
}

et_string* StringFrom(const char* slot, const _NumraAPI* api)
{
    std::optional<int32_t> length = StringLength(slot);
    if (!length)
        return nullptr;
    // The bytes are requested only for a non-empty string; an empty one needs just the terminator.
    return NewString(api, *length ? StringBytes(slot) : nullptr, *length);
}

bool IsStringArray(const std::optional<Descriptor>& td)
{
    // Code() is tested first because the other fields have meaning only for an array. Arrays of
    // strings with two or more dimensions are refused.
    return td && td->Code() == kTypeArray && td->Dimensions() == 1 && td->ElementCode() == kTypeString;
}

et_string* StringArrayFrom(const std::optional<Descriptor>& td, const char* slot, const _NumraAPI* api)
{
    if (!IsStringArray(td))
        return nullptr;
    // The elements are string handles of 4 bytes each, not the texts themselves.
    std::optional<ArrayBlock> array = ReadArray(slot, 1, 4);
    if (!array)
        return nullptr;
    int32_t n = array->Size(0);
    const uint8_t* elements = array->Elements();
    // All elements are checked before the vector is created, so one unreadable string does not
    // leave a half-filled vector behind.
    for (int32_t i = 0; i < n; ++i)
        if (!StringLength(elements + 4 * i))
            return nullptr;

    et_string* vector = api->newStringVector(n, 1, 0);
    if (!vector)
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* element = elements + 4 * i;
        // Read without a check, which relies on the pass above having found a length for every
        // element.
        int32_t length = *StringLength(element);
        // The package makes the text buffer; the vector takes it over.
        et_string* text = NewString(api, length ? StringBytes(element) : nullptr, length);
        if (!text)
            return nullptr;
        vector->texts[i] = text->text;
        // The pointer must be cleared before the release, so that the text wrapper no longer
        // refers to the buffer that the vector now holds.
        text->text = nullptr;
        api->releaseString(text);
    }
    return vector;
}

// The number of elements of the 1-D array in a slot: 0 for a null handle,
// none when it cannot be read.
std::optional<int32_t> ElementCount(const char* slot)
{
    // No handle means no elements, which differs from an array that is present but unreadable.
    if (!LoadHandle(slot))
        return 0;
    std::optional<ArrayBlock> array = ReadArray(slot, 1, 4);
    if (!array)
        return std::nullopt;
    return array->Size(0);
}

// A rows x 1 column, filled explicitly instead of relying on the package to clear new elements.
// Zero rows give an empty matrix.
et_matrix* ZeroMatrix(const _NumraAPI* api, int32_t rows)
{
    et_matrix* matrix = api->newMatrix(rows, 1, 1);
    if (matrix)
        for (int32_t k = 0; k < rows; ++k)
            matrix->real[k] = 0.0;
    return matrix;
}

et_string* EmptyString(const _NumraAPI* api)
{
    return NewString(api, nullptr, 0);
}

et_string* VariableX(const _NumraAPI* api)
{
    // Makes a new string on each call, so the two polynomials of a model do not share one variable
    // object.
    return NewString(api, "x", 1);
}

// The gain matrix and the three empty texts that the package's model
// constructors take besides the two polynomials.
struct ModelExtras {
    et_matrix* gains;
    et_string* texts[3];

    // All four objects are requested even if one fails. Complete() must therefore be asked before
    // any of them goes to a model constructor.
    explicit ModelExtras(const _NumraAPI* api)
        : gains(ZeroMatrix(api, 2)), texts{EmptyString(api), EmptyString(api), EmptyString(api)}
    {
    }
    bool Complete() const { return gains && texts[0] && texts[1] && texts[2]; }
};

NumraCoefficientPolynomial* PolynomialFrom(const std::optional<Descriptor>& td, const char* slot,
                                           const _NumraAPI* api)
{
    et_string* variable = VariableX(api);
    et_matrix* coefficients = MatrixFrom(td, slot, api);
    if (!variable || !coefficients)
        return nullptr;
    return api->newPolynomial(variable, coefficients);
}

NumraRootPolynomial* RootPolynomialFrom(double gain, const std::optional<Descriptor>& td, const char* slot,
                                        const _NumraAPI* api)
{
    et_string* variable = VariableX(api);
    et_matrix* roots = MatrixFrom(td, slot, api);
    if (!variable || !roots)
        return nullptr;
    // The gain is passed as a real and an imaginary part; the host's gain is a plain double, so
    // the imaginary part is 0.
    return api->newRootPolynomial(variable, gain, 0.0, roots);
}

// Element i of a model cluster of the embedded table.
std::optional<Descriptor> ModelPart(TypeIndex model, int i)
{
    return EmbeddedType(model).ClusterElement(i);
}

std::optional<Descriptor> StateSpaceProperty(int i)
{
    // Element 0 of the embedded state-space cluster is itself a cluster, the properties. The
    // direct dereference depends on the embedded table keeping it there.
    return ModelPart(kStateSpaceModel, 0)->ClusterElement(i);
}

} // namespace
} // namespace numratypes

using namespace numratypes;

et_matrix* ZWToNumraReal(const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    et_matrix* matrix = api->newMatrix(1, 1, 1);
    if (matrix)
        matrix->real[0] = Load<double>(data);
    return matrix;
}

et_matrix* ZWToNumraComplex(const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    // The last argument tells the kinds apart: 1 for a real matrix, 0 for a complex one, whose
    // imaginary plane is filled below.
    et_matrix* matrix = api->newMatrix(1, 1, 0);
    if (matrix) {
        matrix->real[0] = Load<double>(data);
        // The imaginary part follows the 8 bytes of the real part.
        matrix->imag[0] = Load<double>(data + 8);
    }
    return matrix;
}

et_matrix* ZWToNumraMatrix(const short* td, const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    return MatrixFrom(MatrixDescriptor(td), data, api);
}

et_string* ZWToNumraString(const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    return StringFrom(data, api);
}

et_string* ZWToNumraStringArray(const short* td, const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    // The descriptor is checked in the helper, which accepts only a 1-D array of strings.
    return StringArrayFrom(Descriptor::At(td), data, api);
}

// The model conversions read the clusters as the embedded table lays them
// out; the caller's descriptor is not consulted.
et_state_space* ZWToNumraStateSpace(const short*, const char* data, const _NumraAPI* api)
{
    if (!data || !api)
        return nullptr;
    // Five 4-byte handles come before it: the model name, input names, output names and the two
    // delay arrays.
    double samplingTime = Load<double>(data + 20);
    et_matrix* parts[4];
    // A to D are cluster elements 1 to 4, and their handles lie at 32, 36, 40 and 44.
    for (int i = 0; i < 4; ++i)
        parts[i] = MatrixFrom(ModelPart(kStateSpaceModel, 1 + i), data + 32 + 4 * i, api);
    // The cluster holds no initial state, so a zero column is made with one row per state name:
    // two names give a 2 x 1 matrix. A null handle counts as zero states, while an unreadable
    // array leaves x0 null and fails the conversion.
    std::optional<int32_t> states = ElementCount(data + 48);
    et_matrix* x0 = states ? ZeroMatrix(api, *states) : nullptr;
    et_string* inputs = StringArrayFrom(StateSpaceProperty(1), data + 4, api);
    et_string* outputs = StringArrayFrom(StateSpaceProperty(2), data + 8, api);
    et_string* stateNames = StringArrayFrom(ModelPart(kStateSpaceModel, 5), data + 48, api);
    // The package's constructor is called only when every part exists; one failed part gives a
    // null result for the whole model.
    if (!parts[0] || !parts[1] || !parts[2] || !parts[3] || !x0 || !inputs || !outputs || !stateNames)
        return nullptr;
    return api->newStateSpace(samplingTime, parts[0], parts[1], parts[2], parts[3], x0, inputs, outputs,
                              stateNames);
}

et_num_den* ZWToNumraTransferFunction(const short*, const char* data, const _NumraAPI* api)
{
    // Both polynomial handles must be present. This is tested before the first object is created,
    // so an unset model makes no calls to the package.
    if (!data || !api || !LoadHandle(data) || !LoadHandle(data + 4))
        return nullptr;
    ModelExtras extras(api);
    NumraCoefficientPolynomial* numerator = PolynomialFrom(ModelPart(kTransferFunction, 0), data, api);
    NumraCoefficientPolynomial* denominator = PolynomialFrom(ModelPart(kTransferFunction, 1), data + 4, api);
    if (!numerator || !denominator || !extras.Complete())
        return nullptr;
    return api->newNumDen(0, 0, numerator, denominator, extras.gains, extras.texts[0], extras.texts[1],
                          extras.texts[2]);
}

et_zero_pole* ZWToNumraZeroPoleGain(const short*, const char* data, const _NumraAPI* api)
{
    // The handles of the zeros and poles follow the 8-byte gain.
    if (!data || !api || !LoadHandle(data + 8) || !LoadHandle(data + 12))
        return nullptr;
    ModelExtras extras(api);
    double k = Load<double>(data);
    // The numerator carries the whole gain and the denominator gets 1, so their product is k
    // again. With k = 2.5 that is 2.5 x 1, which matches the reverse conversion, where the two
    // factors are multiplied.
    NumraRootPolynomial* numerator = RootPolynomialFrom(k, ModelPart(kZeroPoleGainModel, 1), data + 8, api);
    NumraRootPolynomial* denominator = RootPolynomialFrom(1.0, ModelPart(kZeroPoleGainModel, 2), data + 12, api);
    if (!numerator || !denominator || !extras.Complete())
        return nullptr;
    return api->newZeroPole(0, 0, numerator, denominator, extras.gains, extras.texts[0], extras.texts[1],
                            extras.texts[2]);
}

// Selects the conversion from the descriptor alone. Null data or a null callback table is caught
// by the chosen conversion, not here. The result is an untyped externType pointer.
externType* ZWToNumraType(const short* td, const char* data, const _NumraAPI* api)
{
    std::optional<Descriptor> d = Descriptor::At(td);
    if (!d)
        return nullptr;
    switch (d->Code()) {
    case kTypeDouble:
        return reinterpret_cast<externType*>(ZWToNumraReal(data, api));
    case kTypeComplex:
        return reinterpret_cast<externType*>(ZWToNumraComplex(data, api));
    case kTypeString:
        return reinterpret_cast<externType*>(ZWToNumraString(data, api));
    case kTypeArray:
        // Real and complex arrays share one conversion, which tells them apart again by the
        // element code.
        switch (d->ElementCode()) {
        case kTypeDouble:
        case kTypeComplex:
            return reinterpret_cast<externType*>(ZWToNumraMatrix(td, data, api));
        case kTypeString:
            return reinterpret_cast<externType*>(ZWToNumraStringArray(td, data, api));
        default:
            return nullptr;
        }
    case kTypeCluster: {
        // Clusters are recognised by their element count alone: 7 is state-space, 3 a transfer
        // function and 4 zero-pole-gain. Labels and element types are not compared, so a new model
        // type needs a count of its own. An unreadable count becomes -1 and matches none.
        int count = d->ElementCount().value_or(-1);
        if (count == *EmbeddedType(kStateSpaceModel).ElementCount())
            return reinterpret_cast<externType*>(ZWToNumraStateSpace(td, data, api));
        if (count == *EmbeddedType(kTransferFunction).ElementCount())
            return reinterpret_cast<externType*>(ZWToNumraTransferFunction(td, data, api));
        if (count == *EmbeddedType(kZeroPoleGainModel).ElementCount())
            return reinterpret_cast<externType*>(ZWToNumraZeroPoleGain(td, data, api));
        return nullptr;
    }
    default:
        return nullptr;
    }
}
