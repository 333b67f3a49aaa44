/*
 * Holds the fixed schema, its lookups by name and the map of durable stores. Schema and stores are
 * function-local statics, built on first use and shared by all callers, so pointers that the
 * lookups return into the schema stay valid between calls.
 */
#include "StoreModel.h"

namespace stqdbl {

const PropertyDef* TypeDef::find(const std::wstring& property) const
{
    // Only the type's own list is searched, not its base, so Sample has to list name itself
    // although Thing has it.
    for (const PropertyDef& p : properties) {
        if (p.name == property)
            return &p;
    }
    return nullptr;
}

int32_t Elements::count() const
{
    if (IsTextCode(code))
        return static_cast<int32_t>(texts.size());
    int32_t size = ElementSize(code);
    // Codes without a size count as 0 rather than divide by zero. A partial last element is
    // dropped: 10 bytes of code 3 count as 2.
    return size ? static_cast<int32_t>(bytes.size()) / size : 0;
}

int32_t ElementSize(int32_t code)
{
    switch (code) {
    case 1: case 5: return 1;
    case 2: case 6: return 2;
    case 3: case 7: case 9: return 4;
    case 4: case 8: case 10: return 8;
    case 30: return 16;
    default: return 0;
    }
}

const std::vector<TypeDef>& SchemaTypes()
{
    static const std::vector<TypeDef> schema = {
        {L"Thing", L"", {{L"name", 23}}},
        {L"Sample", L"Thing",
         {{L"name", 23}, {L"b1", 1}, {L"w2", 2}, {L"l3", 3}, {L"q4", 4}, {L"ub5", 5}, {L"uw6", 6},
          {L"ul7", 7}, {L"uq8", 8}, {L"f9", 9}, {L"d10", 10}, {L"text", 23},
          {L"tag", 24, false, L"", {L"a", L"b", L"c"}, 2}, {L"rec", 30}, {L"link", 40, false, L"Sample"},
          {L"series", 3, true}, {L"labels", 23, true}, {L"mark", 24},
          {L"a1", 1, true}, {L"a2", 2, true}, {L"a5", 5, true}, {L"a6", 6, true}, {L"a7", 7, true},
          {L"a9", 9, true}, {L"a10", 10, true}, {L"a30", 30, true}, {L"a24", 24, true}}},
        {L"Part", L"Part", {{L"name", 23}, {L"size", 3}}},
    };
    return schema;
}

const TypeDef* FindType(const std::wstring& name)
{
    for (const TypeDef& t : SchemaTypes()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

std::map<std::wstring, StoreData>& DurableStores()
{
    static std::map<std::wstring, StoreData> stores;
    return stores;
}

} // namespace stqdbl
