// The data-object exports that read and write one scalar property.
#include "EngineText.h"
#include "ErrorMaps.h"
#include "ExportFrame.h"
#include "ValueArrays.h"
#include "ValueBytes.h"
#include "ValueTypes.h"

using namespace zwstorage;
using qx::stq::ExtendedObject;
using qx::stq::Object;
using qx::stq::Schema;
using qx::stq::Store;
using qx::stq::Type;
using qx::stq::Value;

namespace {

// Whether a value holds at least n data bytes, by its count and by its block.
bool HoldsBytes(HostHandle value, int32_t n)
{
    return HoldsValueBytes(static_cast<const uint8_t*>(*value), AZGetHandleSize(value), n);
}

// The bytes of the value into a new one-element ValueArray in out.
int32_t ReadValue(Value& value, int32_t code, HandleArray* out)
{
    const ValueType* type = FindValueType(code);
    if (!type || (!type->text() && !type->get))
        return kErrType;
    if (type->text()) {
        vrk::WString text = value.getText();
        StoreText(text, reinterpret_cast<HostStringHandle>(NewValueArray(out, 4)));
        return 0;
    }
    HostHandle element = NewValueArray(out, type->size);
    type->get(value, ValueData(element));
    return 0;
}

// The type code that a write uses, adding the property first when it is
// missing and its creation is asked for.
int32_t WriteType(Object* object, ExtendedObject& x, const vrk::WString& name, int32_t type, int32_t create,
                  HostHandle value, int32_t* code)
{
    Ref<Store> store(Required(object->store()));
    Ref<Schema> schema(Required(store->schema()));
    Ref<Type> objectType(Required(schema->typeOf(object)));
    if (objectType->hasProperty(name)) {
        *code = type != 0 ? type : objectType->typeCode(name);
        return 0;
    }
    if (create != 1)
        return kErrMissingProperty;
    if (type == 0)
        return kErrType;
    // A value too short for its type adds nothing.
    const ValueType* t = FindValueType(type);
    if (t && !t->text() && !HoldsBytes(value, t->size))
        return kErrArgument;
    try {
        x.addProperty(name, type);
    } catch (const qx::stq::Exception&) {
        // The setter reports what is wrong with the property.
    }
    *code = type;
    return 0;
}

} // namespace

extern "C" int32_t DataObjGetProperty(DataObjRefnum refnum, HostStringHandle name, int32_t* type,
                                      HandleArray* value, HostStringHandle* errorText)
{
    if (!type || !value)
        return WriteErrorText(errorText, "Get property", kErrArgument);
    int32_t result = DataObjFrame(refnum, {name}, ErrorMap{maps::kRead}, [&](Object* object) {
        vrk::WString wide = WideOf(name);
        Ref<ExtendedObject> x(ExtendedOf(object));
        Ref<Value> v(Required(x->value(wide)));
        *type = v->typeCode();
        if (v->isScalar() != 1)
            return kWarnNotOne;
        return ReadValue(*v, *type, value);
    });
    if (result == 0)
        return 0;
    WriteFailureValue(value);
    return WriteErrorText(errorText, "Get property", result);
}

extern "C" int32_t DataObjSetProperty(DataObjRefnum refnum, HostStringHandle name, HostHandle value, int32_t type,
                                      int32_t create, HostStringHandle* errorText)
{
    int32_t result = DataObjFrame(refnum, {name, value}, ErrorMap{maps::kPropertyWrite}, [&](Object* object) {
        Ref<ExtendedObject> x(ExtendedOf(object));
        vrk::WString wide = WideOf(name);
        int32_t code = 0;
        if (int32_t r = WriteType(object, *x, wide, type, create, value, &code))
            return r;
        const ValueType* t = FindValueType(code);
        if (!t)
            return kErrType;
        if (t->text()) {
            x->setText(wide, WideOf(reinterpret_cast<HostStringHandle>(value)));
            return 0;
        }
        if (!HoldsBytes(value, t->size))
            return kErrArgument;
        t->set(*x, wide, ValueData(value));
        return 0;
    });
    return result != 0 ? WriteErrorText(errorText, "Set property (prim)", result) : 0;
}
