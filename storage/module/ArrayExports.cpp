// The data-object exports that read a run of an array property and insert
// or append one.
#include "EngineText.h"
#include "ErrorMaps.h"
#include "ExportFrame.h"
#include "StqLibrary.h"
#include "ValueArrays.h"
#include "ValueBytes.h"
#include "ValueTypes.h"

#include <vector>

using namespace zwstorage;
using qx::stq::ArrayProperty;
using qx::stq::Object;
using qx::stq::ValueContainer;

namespace {

enum Mode : int32_t {
    kInsertAt = 1,
    kAppend = 2,
};

// A run of texts as a new array of strings in out (the old one is freed).
int32_t WriteTextRun(ValueContainer* run, int32_t got, HandleArray* out)
{
    const vrk::WString* texts = got > 0 ? Required(run->texts()) : nullptr;
    if (IsLive(*out))
        DisposeHandleArray(out);
    // An array that cannot be made leaves no handle in out.
    *out = nullptr;
    *out = reinterpret_cast<HandleArray>(NewCountedBlock(got, 4, kErrNoHandle));
    (**out)->count = got;
    for (int32_t i = 0; i < got; ++i)
        (**out)->elements[i] = reinterpret_cast<HostHandle>(NewText(texts[i]));
    return 0;
}

// The got elements of the run into out, by the element type.
int32_t WriteRun(ValueContainer* run, int32_t type, int32_t got, HandleArray* out)
{
    const ValueType* t = FindValueType(type);
    if (!t || (!t->text() && !t->copyRun))
        return kErrType;
    // A count too large fails before the run is read or out is freed.
    if (got < 0 || (t->text() ? got > (0x7FFFFFFF - 4) / 4 : got > (0x7FFFFFFF - 5) / t->size))
        return kErrNoHandle;
    try {
        if (t->text())
            return WriteTextRun(run, got, out);
        HostHandle element = NewValueArray(out, got * t->size);
        if (got > 0)
            t->copyRun(*run, ValueData(element));
        return 0;
    } catch (const ExportFailure& e) {
        return e.code;
    }
}

// The run that a numeric write takes from its value: an empty run for a
// value that is not live, else the one element's big-endian count and
// elements. False when the value does not have that shape or its block
// cannot hold what the count claims.
bool NumericRunOf(HandleArray value, int32_t size, NumericRun* run)
{
    *run = NumericRun{nullptr, 0};
    if (!IsLive(value))
        return true;
    if ((*value)->count != 1 || !IsLive((*value)->elements[0]))
        return false;
    // The element's own byte count is not read: the run is what its block
    // holds.
    HostHandle element = (*value)->elements[0];
    return ReadNumericRun(ValueData(element), ValueBlockBytes(element), size, run);
}

// The texts that a text write takes: a NULL element is the empty text; an
// element that is a handle the engine does not accept is refused.
bool TextRunOf(HandleArray value, std::vector<vrk::WString>* texts)
{
    if (!IsLive(value) || (*value)->count <= 0)
        return false;
    for (int32_t i = 0; i < (*value)->count; ++i) {
        auto element = reinterpret_cast<HostStringHandle>((*value)->elements[i]);
        if (element && !IsLive(element))
            return false;
    }
    texts->resize(static_cast<size_t>((*value)->count));
    for (int32_t i = 0; i < (*value)->count; ++i)
        (*texts)[static_cast<size_t>(i)] = WideOf(reinterpret_cast<HostStringHandle>((*value)->elements[i]));
    return true;
}

} // namespace

extern "C" int32_t DataObjGetArray(DataObjRefnum refnum, HostStringHandle name, int32_t* type, HandleArray* value,
                                   uint32_t* start, uint32_t* count, HostStringHandle* errorText)
{
    if (!type || !value || !start || !count)
        return WriteErrorText(errorText, "Get property", kErrArgument);
    int32_t result = DataObjFrame(refnum, {name}, ErrorMap{maps::kArrayRead}, [&](Object* object) {
        Ref<ArrayProperty> array(Required(object->arrayProperty(WideOf(name))));
        if (*type == 0)
            *type = array->elementType();
        else
            array->setElementType(*type);
        const int64_t total = array->count();
        int32_t got = 0;
        Ref<ValueContainer> run;
        // A start beyond the elements reads an empty run.
        if (*start <= total) {
            int64_t wanted = *count;
            const int64_t available = total - *start;
            if (wanted == 0 || wanted > available)
                wanted = available;
            run = Required(array->elements(*start, wanted));
            got = run->count();
        }
        int32_t r = WriteRun(run.get(), *type, got, value);
        *count = static_cast<uint32_t>(got);
        return r;
    });
    if (result == 0)
        return 0;
    WriteFailureValue(value);
    return WriteErrorText(errorText, "Get property", result);
}

extern "C" int32_t DataObjSetArray(DataObjRefnum refnum, HostStringHandle name, int32_t type, HandleArray value,
                                   int32_t* index, int32_t mode, int32_t* newCount, HostStringHandle* errorText)
{
    int32_t result = DataObjFrame(refnum, {name}, ErrorMap{maps::kArrayWrite}, [&](Object* object) {
        if (!newCount)
            return kErrArgument;
        *newCount = 0;
        const ValueType* t = FindValueType(type);
        if (!t || (!t->text() && !t->fillRun))
            return kErrType;
        if (mode == kInsertAt && !index)
            return kErrArgument;
        NumericRun numbers{};
        std::vector<vrk::WString> texts;
        if (t->text() ? !TextRunOf(value, &texts) : !NumericRunOf(value, t->size, &numbers))
            return kErrArgument;

        Ref<ValueContainer> run(Required(qx::stq::stqCreateContainer()));
        if (t->text())
            run->fillTexts(texts.data(), static_cast<int32_t>(texts.size()));
        else
            t->fillRun(*run, numbers.elements, numbers.count);
        Ref<ArrayProperty> array(Required(object->arrayProperty(WideOf(name))));
        if (mode == kInsertAt)
            array->insert(*index, run.get());
        else if (mode == kAppend)
            array->append(run.get());
        else
            array->insert(array->count(), run.get());
        *newCount = static_cast<int32_t>(array->count());
        return 0;
    });
    return result != 0 ? WriteErrorText(errorText, "Set property (array)", result) : 0;
}
