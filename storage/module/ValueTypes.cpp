/*
 * Maps a storage type code to its element size and to the operations that move such values between
 * plain bytes and the storage interface. The templates each take a member function as argument and
 * wrap it in a function of one common signature, so that one table can hold operations whose C++
 * types differ. FindValueType scans that table, and an operation is reached through the row it
 * returns.
 */
#include "ValueTypes.h"

#include <cstring>

namespace zwstorage {

namespace {

using qx::stq::ExtendedObject;
using qx::stq::Value;
using qx::stq::ValueContainer;

// Extracts a setter's argument type, so that SetScalar can declare a variable of exactly that
// type.
template <typename F>
struct SetterArg;
template <typename A>
struct SetterArg<void (ExtendedObject::*)(const vrk::WString&, A)> {
    using type = A;
};
// Extracts the pointer type of a run function, from the copy form (address) or the fill form
// (address, count).
template <typename F>
struct RunPointer;
template <typename P>
struct RunPointer<void (ValueContainer::*)(P)> {
    using type = P;
};
template <typename P>
struct RunPointer<void (ValueContainer::*)(P, int32_t)> {
    using type = P;
};

// The values cross as their bytes, bit for bit.
template <auto Get>
void GetScalar(Value& value, uint8_t* to)
{
    // Copied with memcpy because the target need not be aligned. The width is that of the getter's
    // return type, so it has to match the size in the row.
    auto v = (value.*Get)();
    std::memcpy(to, &v, sizeof v);
}

template <auto Set>
void SetScalar(ExtendedObject& object, const vrk::WString& name, const uint8_t* from)
{
    typename SetterArg<decltype(Set)>::type v;
    std::memcpy(&v, from, sizeof v);
    (object.*Set)(name, v);
}

// The record of type 30 is passed by its address.
void SetRecord(ExtendedObject& object, const vrk::WString& name, const uint8_t* from)
{
    object.setType30(name, from);
}

template <auto Copy>
void CopyRun(ValueContainer& run, uint8_t* to)
{
    (run.*Copy)(reinterpret_cast<typename RunPointer<decltype(Copy)>::type>(to));
}

template <auto Fill>
void FillRun(ValueContainer& run, const uint8_t* from, int32_t count)
{
    (run.*Fill)(reinterpret_cast<typename RunPointer<decltype(Fill)>::type>(from), count);
}

// A null entry marks an operation that the type lacks: type 1 can be filled as a run but not
// copied out, and types 4 and 8 have only a setter. Codes have gaps, so a row's position says
// nothing about its code.
const ValueType kValueTypes[] = {
    {1, 1, GetScalar<&Value::getType1>, SetScalar<&ExtendedObject::setType1>, nullptr,
     FillRun<&ValueContainer::fillType1>},
    {2, 2, GetScalar<&Value::getType2>, SetScalar<&ExtendedObject::setType2>, CopyRun<&ValueContainer::copyType2>,
     FillRun<&ValueContainer::fillType2>},
    {3, 4, GetScalar<&Value::getType3>, SetScalar<&ExtendedObject::setType3>, CopyRun<&ValueContainer::copyType3>,
     FillRun<&ValueContainer::fillType3>},
    {4, 8, nullptr, SetScalar<&ExtendedObject::setType4>, nullptr, nullptr},
    {5, 1, GetScalar<&Value::getType5>, SetScalar<&ExtendedObject::setType5>, CopyRun<&ValueContainer::copyType5>,
     FillRun<&ValueContainer::fillType5>},
    {6, 2, GetScalar<&Value::getType6>, SetScalar<&ExtendedObject::setType6>, nullptr,
     FillRun<&ValueContainer::fillType6>},
    {7, 4, GetScalar<&Value::getType7>, SetScalar<&ExtendedObject::setType7>, nullptr,
     FillRun<&ValueContainer::fillType7>},
    {8, 8, nullptr, SetScalar<&ExtendedObject::setType8>, nullptr, nullptr},
    {9, 4, GetScalar<&Value::getType9>, SetScalar<&ExtendedObject::setType9>, CopyRun<&ValueContainer::copyType9>,
     FillRun<&ValueContainer::fillType9>},
    {10, 8, GetScalar<&Value::getType10>, SetScalar<&ExtendedObject::setType10>,
     CopyRun<&ValueContainer::copyType10>, FillRun<&ValueContainer::fillType10>},
    {23, 0, nullptr, nullptr, nullptr, nullptr},
    {24, 0, nullptr, nullptr, nullptr, nullptr},
    {30, 16, GetScalar<&Value::getType30>, SetRecord, CopyRun<&ValueContainer::copyType30>,
     FillRun<&ValueContainer::fillType30>},
};

} // namespace

const ValueType* FindValueType(int32_t code)
{
    for (const ValueType& t : kValueTypes) {
        if (t.code == code)
            return &t;
    }
    return nullptr;
}

} // namespace zwstorage
