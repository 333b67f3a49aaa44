// The double's stores: per location a schema, keyed objects with scalar,
// array and reference properties and child objects. A store that is opened
// works on a copy; commit makes the copy durable, a release without commit
// drops it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stqdbl {

struct PropertyDef {
    std::wstring name;
    int32_t code;           // storage type code; 40 for a reference
    bool array = false;
    std::wstring referenced;            // type that a reference points to
    std::vector<std::wstring> allowed;  // texts of a type 24 property
    int32_t definitionValue = 0;
};

struct TypeDef {
    std::wstring name;
    std::wstring base; // empty: none
    std::vector<PropertyDef> properties;
    const PropertyDef* find(const std::wstring& property) const;
};

// One value: its type code and either its bytes or its texts.
struct Elements {
    int32_t code = 0;
    std::vector<uint8_t> bytes;     // packed numeric elements
    std::vector<std::wstring> texts; // text elements
    int32_t count() const;
};

struct ObjectData {
    std::wstring type;
    std::map<std::wstring, Elements> values; // scalar and array properties
    std::map<std::wstring, int32_t> added;   // properties added to this object
    std::map<std::wstring, std::vector<int32_t>> references;
    std::map<std::wstring, std::vector<int32_t>> children;
};

struct StoreData {
    std::wstring storeType;
    std::wstring location;
    std::map<int32_t, ObjectData> objects;
    int32_t nextId = 1;
};

// The schema every store of the double has.
const std::vector<TypeDef>& SchemaTypes();
const TypeDef* FindType(const std::wstring& name);
int32_t ElementSize(int32_t code); // 0 for texts and non-value codes
// Whether the code is a text type (23, or 24 for a listed text).
inline bool IsTextCode(int32_t code)
{
    return code == 23 || code == 24;
}

// Durable stores by location.
std::map<std::wstring, StoreData>& DurableStores();

} // namespace stqdbl
