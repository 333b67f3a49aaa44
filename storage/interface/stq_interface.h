// The storage-interface library stq.dll: its entry points and its
// reference-counted objects, whose operations are called by slot number.
// The slot of every operation is written beside it; slots that nothing calls
// are held by placeholders so that every operation keeps its number.
// Operations report errors by throwing qx::stq::Exception. Returned
// interfaces carry one reference, released with release() (slot 2).
#pragma once

#include "String.h"

#include <cstdint>

namespace qx::stq {

// The storage interface's error: a negative code and a wide text (empty for
// errors of an entry point). Thrown by value, caught by reference.
class Exception {
public:
    Exception(int32_t code, const vrk::WString& message) : code(code), message(message) {}
    explicit Exception(int32_t code) : code(code) {}
    virtual ~Exception() = default;

    int32_t code;
    vrk::WString message;
};

struct Iid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
// The extended object interface, {9B03E039-20FD-4B12-AB62-23B367C5CF7E}.
inline constexpr Iid kExtendedObjectIid = {0x9B03E039, 0x20FD, 0x4B12,
                                           {0xAB, 0x62, 0x23, 0xB3, 0x67, 0xC5, 0xCF, 0x7E}};

// 16 bytes moved unchanged (type code 30).
struct Record16 {
    uint8_t bytes[16];
};

#define QX_STQ_UNUSED(slot) virtual void unusedSlot##slot() {}

class Unknown {
public:
    virtual Unknown* query(const Iid& iid) = 0; // 0
    virtual int32_t addRef() = 0;              // 1
    virtual int32_t release() = 0;             // 2
};

class Object;
class Store;
class Schema;
class Type;
class Definition;
class Value;
class ValueContainer;
class ArrayProperty;
class InstList;

class Environment : public Unknown {
public:
    QX_STQ_UNUSED(3) QX_STQ_UNUSED(4) QX_STQ_UNUSED(5)
    virtual Object* configuration(const vrk::WString& name, int32_t flags) = 0; // 6
    virtual Store* createStore(const vrk::WString& kind, const vrk::WString& storeType,
                               const vrk::WString& location, int32_t flags) = 0; // 7
    QX_STQ_UNUSED(8) QX_STQ_UNUSED(9) QX_STQ_UNUSED(10)
    virtual Store* openStore(const vrk::WString& kind, const vrk::WString& storeType,
                             const vrk::WString& location, int32_t flags, int32_t options) = 0; // 11
};

class Store : public Unknown {
public:
    QX_STQ_UNUSED(3)
    virtual vrk::WString location() = 0;  // 4
    virtual vrk::WString storeType() = 0; // 5
    QX_STQ_UNUSED(6) QX_STQ_UNUSED(7) QX_STQ_UNUSED(8) QX_STQ_UNUSED(9) QX_STQ_UNUSED(10)
    virtual void commit() = 0; // 11
    QX_STQ_UNUSED(12)
    virtual Object* createObject(const vrk::WString& typeName) = 0; // 13
    QX_STQ_UNUSED(14) QX_STQ_UNUSED(15)
    virtual Object* objectFromKey(const vrk::WString& key) = 0; // 16
    virtual Schema* schema() = 0;                               // 17
};

// What query(kExtendedObjectIid) gives for an object, a store or a
// configuration object.
class ExtendedObject : public Unknown {
public:
    virtual Value* value(const vrk::WString& name) = 0; // 3
    QX_STQ_UNUSED(4)
    virtual uint8_t byteOf(const vrk::WString& key) = 0; // 5
    QX_STQ_UNUSED(6) QX_STQ_UNUSED(7) QX_STQ_UNUSED(8) QX_STQ_UNUSED(9) QX_STQ_UNUSED(10) QX_STQ_UNUSED(11)
    virtual void addProperty(const vrk::WString& name, int32_t typeCode) = 0; // 12
    QX_STQ_UNUSED(13) QX_STQ_UNUSED(14)
    virtual vrk::WString text(const vrk::WString& key) = 0; // 15
    QX_STQ_UNUSED(16) QX_STQ_UNUSED(17)
    // A query (store), a reference property's name (object) or a path
    // (configuration object).
    virtual InstList* instances(const vrk::WString& text) = 0; // 18
    QX_STQ_UNUSED(19)
    // The typed setters in the type order 5, 6, 7, 8, 1, 2, 3, 4, 9, 10, text, 30.
    virtual void setType5(const vrk::WString& name, uint8_t value) = 0;           // 20
    virtual void setType6(const vrk::WString& name, uint16_t value) = 0;          // 21
    virtual void setType7(const vrk::WString& name, uint32_t value) = 0;          // 22
    virtual void setType8(const vrk::WString& name, uint64_t value) = 0;          // 23
    virtual void setType1(const vrk::WString& name, int8_t value) = 0;            // 24
    virtual void setType2(const vrk::WString& name, int16_t value) = 0;           // 25
    virtual void setType3(const vrk::WString& name, int32_t value) = 0;           // 26
    virtual void setType4(const vrk::WString& name, int64_t value) = 0;           // 27
    virtual void setType9(const vrk::WString& name, float value) = 0;             // 28
    virtual void setType10(const vrk::WString& name, double value) = 0;           // 29
    virtual void setText(const vrk::WString& name, const vrk::WString& value) = 0; // 30
    virtual void setType30(const vrk::WString& name, const void* record) = 0;     // 31
    QX_STQ_UNUSED(32)
    virtual void setReferences(const vrk::WString& name, InstList* targets) = 0; // 33
};

class Object : public Unknown {
public:
    virtual vrk::WString key() = 0; // 3
    QX_STQ_UNUSED(4)
    virtual ArrayProperty* arrayProperty(const vrk::WString& name) = 0;                   // 5
    virtual Object* createChild(const vrk::WString& relation) = 0;                        // 6
    virtual Object* createChildOfType(const vrk::WString& relation, Type* type) = 0;      // 7
    virtual void deleteChild(const vrk::WString& relation, Object* child) = 0;            // 8
    virtual void deleteObject() = 0;                                                      // 9
    QX_STQ_UNUSED(10) QX_STQ_UNUSED(11) QX_STQ_UNUSED(12) QX_STQ_UNUSED(13)
    virtual Store* store() = 0; // 14
};

class Schema : public Unknown {
public:
    virtual InstList* types() = 0;                      // 3
    virtual Type* typeByName(const vrk::WString& name) = 0; // 4
    virtual Type* typeOf(Object* object) = 0;            // 5
};

class Type : public Unknown {
public:
    virtual vrk::WString name() = 0;             // 3
    virtual ValueContainer* propertyNames() = 0; // 4
    virtual Type* base() = 0;                    // 5; throws -1800 when there is none
    QX_STQ_UNUSED(6) QX_STQ_UNUSED(7)
    virtual vrk::WString attribute(const vrk::WString& property) = 0;        // 8
    virtual int32_t typeCode(const vrk::WString& property) = 0;              // 9; 40 for a reference
    virtual Type* referencedType(const vrk::WString& property) = 0;          // 10
    virtual ValueContainer* allowedTexts(const vrk::WString& property) = 0;  // 11
    QX_STQ_UNUSED(12)
    virtual Definition* definition(const vrk::WString& property) = 0; // 13
    virtual int32_t hasProperty(const vrk::WString& property) = 0;     // 14
};

class Definition : public Unknown {
public:
    QX_STQ_UNUSED(3) QX_STQ_UNUSED(4)
    virtual int32_t typeCode() = 0;                           // 5
    virtual void values(int32_t* first, int32_t* second) = 0; // 6
};

// One property value; getters in blocks of five from slot 7, in the type
// order 5, 6, 7, 8, 1, 2, 3, 4, 9, 10, text, 30.
class Value : public Unknown {
public:
    virtual int32_t isScalar() = 0; // 3: 1 when it holds one element
    QX_STQ_UNUSED(4)
    virtual int32_t typeCode() = 0; // 5
    QX_STQ_UNUSED(6)
    virtual uint8_t getType5() = 0; // 7
    QX_STQ_UNUSED(8) QX_STQ_UNUSED(9) QX_STQ_UNUSED(10) QX_STQ_UNUSED(11)
    virtual uint16_t getType6() = 0; // 12
    QX_STQ_UNUSED(13) QX_STQ_UNUSED(14) QX_STQ_UNUSED(15) QX_STQ_UNUSED(16)
    virtual uint32_t getType7() = 0; // 17
    QX_STQ_UNUSED(18) QX_STQ_UNUSED(19) QX_STQ_UNUSED(20) QX_STQ_UNUSED(21)
    virtual uint64_t getType8() = 0; // 22
    QX_STQ_UNUSED(23) QX_STQ_UNUSED(24) QX_STQ_UNUSED(25) QX_STQ_UNUSED(26)
    virtual int8_t getType1() = 0; // 27
    QX_STQ_UNUSED(28) QX_STQ_UNUSED(29) QX_STQ_UNUSED(30) QX_STQ_UNUSED(31)
    virtual int16_t getType2() = 0; // 32
    QX_STQ_UNUSED(33) QX_STQ_UNUSED(34) QX_STQ_UNUSED(35) QX_STQ_UNUSED(36)
    virtual int32_t getType3() = 0; // 37
    QX_STQ_UNUSED(38) QX_STQ_UNUSED(39) QX_STQ_UNUSED(40) QX_STQ_UNUSED(41)
    virtual int64_t getType4() = 0; // 42
    QX_STQ_UNUSED(43) QX_STQ_UNUSED(44) QX_STQ_UNUSED(45) QX_STQ_UNUSED(46)
    virtual float getType9() = 0; // 47
    QX_STQ_UNUSED(48) QX_STQ_UNUSED(49) QX_STQ_UNUSED(50) QX_STQ_UNUSED(51)
    virtual double getType10() = 0; // 52
    QX_STQ_UNUSED(53) QX_STQ_UNUSED(54) QX_STQ_UNUSED(55) QX_STQ_UNUSED(56)
    virtual vrk::WString getText() = 0; // 57
    QX_STQ_UNUSED(58) QX_STQ_UNUSED(59) QX_STQ_UNUSED(60) QX_STQ_UNUSED(61)
    virtual Record16 getType30() = 0; // 62
};

// A run of elements of one type. For the k-th type of the order 5, 6, 7, 8,
// 1, 2, 3, 4, 9, 10, text, 30: slot 7 + 5k + 2 copies all elements to an
// address, slot 7 + 5k + 4 fills the container from (data, count); slot 58
// gives the address of the texts.
class ValueContainer : public Unknown {
public:
    virtual int32_t count() = 0; // 3
    QX_STQ_UNUSED(4) QX_STQ_UNUSED(5) QX_STQ_UNUSED(6) QX_STQ_UNUSED(7) QX_STQ_UNUSED(8)
    virtual void copyType5(uint8_t* to) = 0; // 9
    QX_STQ_UNUSED(10)
    virtual void fillType5(const uint8_t* data, int32_t count) = 0; // 11
    QX_STQ_UNUSED(12) QX_STQ_UNUSED(13) QX_STQ_UNUSED(14) QX_STQ_UNUSED(15)
    virtual void fillType6(const uint16_t* data, int32_t count) = 0; // 16
    QX_STQ_UNUSED(17) QX_STQ_UNUSED(18) QX_STQ_UNUSED(19) QX_STQ_UNUSED(20)
    virtual void fillType7(const uint32_t* data, int32_t count) = 0; // 21
    QX_STQ_UNUSED(22) QX_STQ_UNUSED(23) QX_STQ_UNUSED(24) QX_STQ_UNUSED(25) QX_STQ_UNUSED(26)
    QX_STQ_UNUSED(27) QX_STQ_UNUSED(28) QX_STQ_UNUSED(29) QX_STQ_UNUSED(30)
    virtual void fillType1(const int8_t* data, int32_t count) = 0; // 31
    QX_STQ_UNUSED(32) QX_STQ_UNUSED(33)
    virtual void copyType2(int16_t* to) = 0; // 34
    QX_STQ_UNUSED(35)
    virtual void fillType2(const int16_t* data, int32_t count) = 0; // 36
    QX_STQ_UNUSED(37) QX_STQ_UNUSED(38)
    virtual void copyType3(int32_t* to) = 0; // 39
    QX_STQ_UNUSED(40)
    virtual void fillType3(const int32_t* data, int32_t count) = 0; // 41
    QX_STQ_UNUSED(42) QX_STQ_UNUSED(43) QX_STQ_UNUSED(44) QX_STQ_UNUSED(45) QX_STQ_UNUSED(46)
    QX_STQ_UNUSED(47) QX_STQ_UNUSED(48)
    virtual void copyType9(float* to) = 0; // 49
    QX_STQ_UNUSED(50)
    virtual void fillType9(const float* data, int32_t count) = 0; // 51
    QX_STQ_UNUSED(52) QX_STQ_UNUSED(53)
    virtual void copyType10(double* to) = 0; // 54
    QX_STQ_UNUSED(55)
    virtual void fillType10(const double* data, int32_t count) = 0; // 56
    QX_STQ_UNUSED(57)
    virtual const vrk::WString* texts() = 0; // 58
    QX_STQ_UNUSED(59) QX_STQ_UNUSED(60)
    virtual void fillTexts(const vrk::WString* texts, int32_t count) = 0; // 61
    QX_STQ_UNUSED(62) QX_STQ_UNUSED(63)
    virtual void copyType30(Record16* to) = 0; // 64
    QX_STQ_UNUSED(65)
    virtual void fillType30(const Record16* data, int32_t count) = 0; // 66
};

class ArrayProperty : public Unknown {
public:
    QX_STQ_UNUSED(3)
    virtual int64_t count() = 0;                  // 4
    virtual int32_t elementType() = 0;            // 5
    virtual void setElementType(int32_t type) = 0; // 6
    QX_STQ_UNUSED(7) QX_STQ_UNUSED(8) QX_STQ_UNUSED(9)
    virtual void append(ValueContainer* elements) = 0;                      // 10
    virtual ValueContainer* elements(int64_t start, int64_t count) = 0;     // 11
    virtual void insert(int64_t index, ValueContainer* elements) = 0;       // 12
};

// An ordered list of objects (also the schema's list of types).
class InstList : public Unknown {
public:
    virtual int32_t count() = 0; // 3
    QX_STQ_UNUSED(4)
    virtual Unknown* item(int32_t index) = 0; // 5
    virtual void inserted() = 0;              // 6: after an insert
    QX_STQ_UNUSED(7)
    virtual void insert(Unknown* object) = 0; // 8
};

#undef QX_STQ_UNUSED

// The entry points, looked up by name; C calling convention. A non-zero
// error means failure.
extern "C" {
typedef int32_t (*StqInitFn)();
typedef int32_t (*StqCleanupFn)();
typedef Environment* (*StqGetEnvironmentFn)(int32_t, vrk::WString*, int32_t, int32_t* err);
typedef ValueContainer* (*StqCreateContainerFn)(int32_t* err);
typedef InstList* (*StqCreateInstListFn)(int32_t* err);
}

} // namespace qx::stq
