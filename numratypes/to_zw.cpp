// Package objects to Zorwell values, written in place. Strings and arrays
// go into the engine's handles: a slot's handle is resized, a null slot
// gets a new one. The package object is only read.
#include "NumraTypes.h"
#include "host_value.h"
#include "type_table.h"

namespace numratypes {
namespace {

// Makes the handle in a slot hold size bytes and returns its block, or
// null when the engine cannot.
uint8_t* SizeSlot(char* slot, int64_t size)
{
    // The size is checked while it still has 64 bits, before the casts to int32_t below can cut it
    // down to a smaller number.
    if (size > kMaxBlock)
        return nullptr;
    HostHandle h = LoadHandle(slot);
    if (h) {
        // Resizing may move the block but keeps the handle, so the slot needs no new value. The
        // block's address is read from the handle only afterwards, and an address taken before the
        // call must not be used again.
        if (DSSetHSzClr(h, static_cast<int32_t>(size)) != 0)
            return nullptr;
    } else {
        h = DSNewHandle(static_cast<int32_t>(size));
        if (!h)
            return nullptr;
        Store(slot, h);
    }
    return static_cast<uint8_t*>(*h);
}

// Puts a new handle of size bytes into a slot, replacing what it held; the
// slot holds null when the engine cannot make one.
uint8_t* NewHandleInSlot(char* slot, int64_t size)
{
    // A size above kMaxBlock ends like a failed allocation, with null in the slot and null
    // returned, so callers need one test for both.
    HostHandle h = size <= kMaxBlock ? DSNewHandle(static_cast<int32_t>(size)) : nullptr;
    Store(slot, h);
    return h ? static_cast<uint8_t*>(*h) : nullptr;
}

void NewEmptyString(char* slot)
{
    // Four bytes hold the length 0 and the fifth is a zero byte that the length does not count.
    // When no handle can be made the slot holds null and the caller is not told.
    if (uint8_t* block = NewHandleInSlot(slot, 5)) {
        Store<int32_t>(block, 0);
        block[4] = 0;
    }
}

// A new array of zeros with the given dimension sizes.
void NewZeroArray(char* slot, std::initializer_list<int32_t> sizes)
{
    int64_t count = 1;
    for (int32_t size : sizes)
        count *= size;
    int64_t dimBytes = 4 * int64_t(sizes.size());
    // The limit is divided instead of the count being multiplied, so 8 * count cannot overflow
    // before it is checked. Sizes 3 and 2 give count 6 and dimBytes 8, hence a block of 56 bytes.
    if (count > (kMaxBlock - dimBytes) / 8) {
        Store<HostHandle>(slot, nullptr);
        return;
    }
    if (uint8_t* block = NewHandleInSlot(slot, dimBytes + 8 * count)) {
        // Moving block past each size leaves it at the first element for the memset.
        for (int32_t size : sizes) {
            Store(block, size);
            block += 4;
        }
        std::memset(block, 0, static_cast<size_t>(8 * count));
    }
}

// The descriptor decides the number of dimensions and the element width, and the matrix supplies
// the values in the order it stores them. Everything is checked before SizeSlot, so a refused
// matrix leaves the target as it was.
bool MatrixInto(const std::optional<Descriptor>& td, char* slot, const et_matrix* matrix)
{
    if (!td || !matrix || matrix->rows < 0 || matrix->cols < 0)
        return false;
    // Callers get td from MatrixDescriptor, which requires an array of at least one dimension, so
    // Dimensions has a value here.
    int dims = *td->Dimensions();
    bool complex = td->ElementCode() == kTypeComplex;
    int64_t available = int64_t(matrix->rows) * matrix->cols;
    // A 3 by 2 matrix gives 6 elements for two dimensions but the first 3 for one dimension.
    int64_t count = dims == 1 ? matrix->rows : available; // one dimension: the rows alone
    bool realSource = matrix->isReal != 0;
    // A 3 by 0 matrix is refused for one dimension, because 3 rows are wanted and 0 elements
    // exist. An empty matrix may have null pointers. The imaginary array is needed only when a
    // complex target takes a source that is not real; a real target drops imaginary parts.
    if (count > available || (count && (!matrix->real || (complex && !realSource && !matrix->imag))))
        return false;
    int elementSize = complex ? 16 : 8;
    if (count > (kMaxBlock - 4 * int64_t(dims)) / elementSize)
        return false;
    // For a 3 by 2 matrix and complex elements in two dimensions this is 8 + 16 * 6 = 104 bytes.
    uint8_t* block = SizeSlot(slot, 4 * int64_t(dims) + elementSize * count);
    if (!block)
        return false;
    // With three dimensions a 3 by 2 matrix gets the sizes 3, 2, 1, whose product still equals the
    // 6 elements copied.
    Store<int32_t>(block, matrix->rows);
    for (int i = 1; i < dims; ++i) // further dimensions hold the one page
        Store<int32_t>(block + 4 * i, i == 1 ? matrix->cols : 1);
    uint8_t* elements = block + 4 * dims;
    if (!complex) {
        // An empty matrix may have a null real pointer, which memcpy must not be given even for
        // zero bytes.
        if (count)
            std::memcpy(elements, matrix->real, static_cast<size_t>(count) * 8);
        return true;
    }
    // The source keeps real and imaginary parts in separate arrays, while the target holds them in
    // pairs: element 1 has its real part at byte 16 and its imaginary part at byte 24.
    for (int64_t k = 0; k < count; ++k) {
        Store(elements + 16 * k, matrix->real[k]);
        Store(elements + 16 * k + 8, realSource ? 0.0 : matrix->imag[k]);
    }
    return true;
}

// The number of texts of a string vector that a 1-D array can take: none
// for a shape that is neither one row nor one column or that lacks texts.
std::optional<int32_t> VectorLength(const et_string* vector)
{
    // No vector at all counts as an empty one, so a model without names still converts and gets an
    // array of length 0.
    if (!vector)
        return 0;
    int32_t n;
    // A 1 by 0 or 0 by 1 vector has length 0, but 0 by 0 is neither a row nor a column and is
    // refused.
    if (vector->rows == 1)
        n = vector->cols;
    else if (vector->cols == 1)
        n = vector->rows;
    else
        return std::nullopt;
    // The limit keeps the four bytes of the length plus four bytes per handle within kMaxBlock.
    if (n < 0 || n > (kMaxBlock - 4) / 4 || (n && !vector->texts))
        return std::nullopt;
    // Looking for null texts here, before the slot is resized, means that a missing text leaves
    // the target unchanged.
    for (int32_t i = 0; i < n; ++i)
        if (!vector->texts[i])
            return std::nullopt;
    return n;
}

// Writes a string vector into a 1-D string array; the number of texts
// written, or none.
std::optional<int32_t> StringArrayInto(char* slot, const et_string* vector)
{
    std::optional<int32_t> n = VectorLength(vector);
    if (!n)
        return std::nullopt;
    // This must be read before SizeSlot, which fills an empty slot.
    bool fresh = !LoadHandle(slot);
    uint8_t* block = SizeSlot(slot, 4 + 4 * int64_t(*n));
    if (!block)
        return std::nullopt;
    if (fresh) // no garbage handles, should a text fail part-way
        std::memset(block + 4, 0, 4 * size_t(*n));
    Store<int32_t>(block, *n);
    // The array's block is reached through its handle on each pass, so its address is read after
    // the DSNewHandle call of that pass and not kept across it.
    HostHandle outer = LoadHandle(slot);
    for (int32_t i = 0; i < *n; ++i) {
        const char* text = vector->texts[i];
        size_t length = std::strlen(text);
        // Subtracting from the limit avoids adding 4 to a length that is not yet known to be small
        // enough.
        if (length > size_t(kMaxBlock - 4))
            return std::nullopt;
        // The text "abc" takes 7 bytes: the length 3 and three characters, without the terminating
        // zero.
        HostHandle h = DSNewHandle(static_cast<int32_t>(length + 4));
        if (!h)
            return std::nullopt;
        Store<int32_t>(*h, static_cast<int32_t>(length));
        MoveBlock(text, static_cast<uint8_t*>(*h) + 4, static_cast<int32_t>(length));
        Store(static_cast<uint8_t*>(*outer) + 4 + 4 * i, h);
    }
    return n;
}

bool StringInto(char* slot, const et_string* string)
{
    // The length comes from the object and not from a terminating zero, so a text may contain zero
    // bytes. An empty string may have a null text pointer.
    if (!string || string->length < 0 || (string->length && !string->text))
        return false;
    uint8_t* block = SizeSlot(slot, 4 + int64_t(string->length));
    if (!block)
        return false;
    Store<int32_t>(block, string->length);
    MoveBlock(string->text, block + 4, string->length);
    return true;
}

// Element 0 of a matrix, when it has one.
std::optional<double> FirstReal(const et_matrix* matrix)
{
    // An empty matrix gives no value instead of 0, so the scalar conversions fail without touching
    // their target.
    if (!matrix || matrix->rows <= 0 || matrix->cols <= 0 || !matrix->real)
        return std::nullopt;
    return matrix->real[0];
}

std::optional<Descriptor> ModelElement(const std::optional<Descriptor>& cluster, int i)
{
    // A missing cluster passes through as a missing element, so the model functions can leave all
    // their tests to the end.
    return cluster ? cluster->ClusterElement(i) : std::nullopt;
}

// Element i of a model's descriptor when it is a matrix descriptor.
std::optional<Descriptor> MatrixPart(const std::optional<Descriptor>& cluster, int i)
{
    std::optional<Descriptor> part = ModelElement(cluster, i);
    return part ? MatrixDescriptor(part->Bytes()) : std::nullopt;
}

} // namespace
} // namespace numratypes

using namespace numratypes;

int NumraToZWReal(const char* data, const et_matrix* matrix)
{
    std::optional<double> real = FirstReal(matrix);
    if (!data || !real)
        return 0;
    Store(const_cast<char*>(data), *real);
    return 1;
}

int NumraToZWComplex(const char* data, const et_matrix* matrix)
{
    std::optional<double> real = FirstReal(matrix);
    // FirstReal has already ruled out a null matrix, which is why real must be tested before
    // matrix->isReal is read.
    if (!data || !real || (!matrix->isReal && !matrix->imag))
        return 0;
    Store(const_cast<char*>(data), *real);
    Store(const_cast<char*>(data) + 8, matrix->isReal ? 0.0 : matrix->imag[0]);
    return 1;
}

int NumraToZWMatrix(const short* td, const char* data, const et_matrix* matrix)
{
    if (!data)
        return 0;
    // A null td becomes an absent descriptor, which MatrixInto refuses.
    return MatrixInto(MatrixDescriptor(td), const_cast<char*>(data), matrix);
}

int NumraToZWString(const char* data, const et_string* string)
{
    if (!data)
        return 0;
    return StringInto(const_cast<char*>(data), string);
}

int NumraToZWStringArray(const short*, const char* data, const et_string* vector)
{
    if (!data)
        return 0;
    return StringArrayInto(const_cast<char*>(data), vector).has_value();
}

int NumraToZWStateSpace(const short* td, const char* data, const et_state_space* model)
{
    std::optional<Descriptor> cluster = Descriptor::At(td);
    std::optional<Descriptor> parts[4];
    // Element 0 is the properties cluster, so the four matrices are elements 1 to 4. Their
    // descriptors are all checked before the first write.
    for (int i = 0; i < 4; ++i)
        parts[i] = MatrixPart(cluster, 1 + i);
    if (!data || !model || !parts[0] || !parts[1] || !parts[2] || !parts[3])
        return 0;
    char* value = const_cast<char*>(data);

    // The offsets follow the element order in StateSpaceModel, with 4 bytes for a handle and 8 for
    // a double and no padding between them: the sampling time at 20 ends at 28, where the notes
    // begin.
    NewEmptyString(value + 0);
    std::optional<int32_t> inputs = StringArrayInto(value + 4, model->inputNames);
    if (!inputs)
        return 0;
    std::optional<int32_t> outputs = StringArrayInto(value + 8, model->outputNames);
    if (!outputs)
        return 0;
    // The delay arrays take their lengths from the names, so the names have to be written first.
    // Three inputs and two outputs give lengths 3 and 2 here and a 3 by 2 transport delay at the
    // end.
    NewZeroArray(value + 12, {*inputs});
    NewZeroArray(value + 16, {*outputs});
    Store(value + 20, model->samplingTime);
    NewEmptyString(value + 28);
    const et_matrix* matrices[4] = {model->a, model->b, model->c, model->d};
    bool written = true;
    for (int i = 0; i < 4 && written; ++i)
        written = MatrixInto(parts[i], value + 32 + 4 * i, matrices[i]);
    // This tests whether the conversion succeeded and not how many names there are, so a model
    // with no state names still counts as written.
    written = written && StringArrayInto(value + 48, model->stateNames);
    NewZeroArray(value + 52, {*inputs, *outputs});
    return written;
}

int NumraToZWTransferFunction(const short* td, const char* data, const et_num_den* model)
{
    std::optional<Descriptor> cluster = Descriptor::At(td);
    std::optional<Descriptor> numeratorTd = MatrixPart(cluster, 0);
    std::optional<Descriptor> denominatorTd = MatrixPart(cluster, 1);
    if (!data || !model || !numeratorTd || !denominatorTd)
        return 0;
    char* value = const_cast<char*>(data);
    const NumraCoefficientPolynomial* numerator = model->numerator;
    const NumraCoefficientPolynomial* denominator = model->denominator;
    // The conditions run from left to right, so a numerator that fails leaves the denominator's
    // slot untouched. The delay is set in either case.
    bool written = numerator && MatrixInto(numeratorTd, value + 0, numerator->coefficients) && denominator &&
                   MatrixInto(denominatorTd, value + 4, denominator->coefficients);
    Store(value + 8, 0.0);
    return written;
}

int NumraToZWZeroPoleGain(const short* td, const char* data, const et_zero_pole* model)
{
    std::optional<Descriptor> cluster = Descriptor::At(td);
    // The gain is element 0. As a double it fills bytes 0 to 7, which puts the two handles at 8
    // and 12 and the delay at 16.
    std::optional<Descriptor> zerosTd = MatrixPart(cluster, 1);
    std::optional<Descriptor> polesTd = MatrixPart(cluster, 2);
    if (!data || !model || !model->numerator || !model->denominator || !zerosTd || !polesTd)
        return 0;
    char* value = const_cast<char*>(data);
    const NumraRootPolynomial& a = *model->numerator;
    const NumraRootPolynomial& b = *model->denominator;
    Store(value + 0, a.gainReal * b.gainReal - a.gainImag * b.gainImag);
    bool written = MatrixInto(zerosTd, value + 8, a.roots) && MatrixInto(polesTd, value + 12, b.roots);
    Store(value + 16, 0.0);
    return written;
}

int NumraToZWType(const short* td, char* data, const externType* object)
{
    std::optional<Descriptor> d = Descriptor::At(td);
    if (!d || !object)
        return 0;
    // Each object starts with its type tag. The tag is compared before the pointer is cast, so an
    // object of another kind returns 0 without being read further.
    externType kind = *object;
    switch (d->Code()) {
    case kTypeDouble:
        return kind == kExternMatrix && NumraToZWReal(data, reinterpret_cast<const et_matrix*>(object));
    case kTypeComplex:
        return kind == kExternMatrix && NumraToZWComplex(data, reinterpret_cast<const et_matrix*>(object));
    case kTypeString:
        return kind == kExternString && NumraToZWString(data, reinterpret_cast<const et_string*>(object));
    case kTypeArray:
        // Every branch of this inner switch returns, so control cannot run on into the cluster
        // case.
        switch (d->ElementCode()) {
        case kTypeDouble:
        case kTypeComplex:
            return kind == kExternMatrix && NumraToZWMatrix(td, data, reinterpret_cast<const et_matrix*>(object));
        case kTypeString:
            return kind == kExternString &&
                   NumraToZWStringArray(td, data, reinterpret_cast<const et_string*>(object));
        default:
            return 0;
        }
    case kTypeCluster: {
        // A cluster whose count cannot be read becomes -1, which equals no real count. The table's
        // three models have 7, 3 and 4 elements, so the count tells them apart, and the object's
        // tag must agree as well.
        int count = d->ElementCount().value_or(-1);
        if (count == *EmbeddedType(kStateSpaceModel).ElementCount() && kind == kExternStateSpace)
            return NumraToZWStateSpace(td, data, reinterpret_cast<const et_state_space*>(object));
        if (count == *EmbeddedType(kTransferFunction).ElementCount() && kind == kExternNumDen)
            return NumraToZWTransferFunction(td, data, reinterpret_cast<const et_num_den*>(object));
        if (count == *EmbeddedType(kZeroPoleGainModel).ElementCount() && kind == kExternZeroPole)
            return NumraToZWZeroPoleGain(td, data, reinterpret_cast<const et_zero_pole*>(object));
        return 0;
    }
    default:
        return 0;
    }
}
