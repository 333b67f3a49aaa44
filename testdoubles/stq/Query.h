// The double's own query language, as the store's query operation takes it:
//   ""  or  "*"                        every object
//   "Type"                             the objects of that type
//   "Type where property = literal"    those whose scalar property equals
//                                      the literal, 'text' or a number
// Anything else, an unknown type or a property that the type lacks is
// refused with -1500.
#pragma once

#include "StoreModel.h"

#include <string>

namespace stqdbl {

struct Query {
    std::wstring type; // empty: every type
    std::wstring property; // empty: no condition
    bool textLiteral = false;
    std::wstring text;
    double number = 0;

    bool matches(const ObjectData& object) const;
};

Query ParseQuery(const std::wstring& query);

} // namespace stqdbl
