/*
 * Turns query text into a Query and tests stored objects against it. ParseQuery checks the type
 * and property names against the fixed schema while parsing, so matches only compares and never
 * consults the schema. A value that an object does not hold compares as empty text or as zero.
 */
#include "Query.h"

#include "stq_interface.h"

#include <cstring>
#include <cwchar>

namespace stqdbl {

namespace {

constexpr int32_t kBadQuery = -1500;

std::wstring Trim(const std::wstring& s)
{
    size_t a = s.find_first_not_of(L' ');
    if (a == std::wstring::npos)
        return std::wstring();
    size_t b = s.find_last_not_of(L' ');
    return s.substr(a, b - a + 1);
}

[[noreturn]] void Refuse()
{
    throw qx::stq::Exception(kBadQuery);
}

// The first element of a stored numeric value as a number.
double NumberOf(const Elements& e)
{
    int32_t size = ElementSize(e.code);
    if (size == 0 || e.bytes.size() < static_cast<size_t>(size))
        return 0;
    // Starting from zero keeps the high bytes clear for short elements; the casts below then
    // restore the sign, so the byte 0xFF gives -1 under code 1 but 255 under code 5.
    uint64_t raw = 0;
    std::memcpy(&raw, e.bytes.data(), static_cast<size_t>(size));
    switch (e.code) {
    case 1: return static_cast<int8_t>(raw);
    case 2: return static_cast<int16_t>(raw);
    case 3: return static_cast<int32_t>(raw);
    case 4: return static_cast<double>(static_cast<int64_t>(raw));
    case 9: {
        float f;
        std::memcpy(&f, e.bytes.data(), 4);
        return f;
    }
    case 10: {
        double d;
        std::memcpy(&d, e.bytes.data(), 8);
        return d;
    }
    default: return static_cast<double>(raw);
    }
}

} // namespace

Query ParseQuery(const std::wstring& text)
{
    Query q;
    std::wstring query = Trim(text);
    if (query.empty() || query == L"*")
        return q;
    size_t where = query.find(L" where ");
    q.type = Trim(query.substr(0, where));
    const TypeDef* type = FindType(q.type);
    if (!type)
        Refuse();
    if (where == std::wstring::npos)
        return q;
    // Skips the seven characters of the separator: "Sample where l3 = 5" leaves "l3 = 5", which
    // splits into property "l3" and literal "5".
    std::wstring condition = query.substr(where + 7);
    size_t eq = condition.find(L'=');
    if (eq == std::wstring::npos)
        Refuse();
    q.property = Trim(condition.substr(0, eq));
    std::wstring literal = Trim(condition.substr(eq + 1));
    const PropertyDef* p = type->find(q.property);
    // An empty literal must be refused here, because wcstod would stop at once on the terminator
    // and let it pass as 0.
    if (!p || p->array || p->code == 40 || literal.empty())
        Refuse();
    // The length check keeps a lone quote from counting as both ends.
    if (literal.size() >= 2 && literal.front() == L'\'' && literal.back() == L'\'') {
        q.textLiteral = true;
        q.text = literal.substr(1, literal.size() - 2);
    } else {
        wchar_t* end = nullptr;
        q.number = std::wcstod(literal.c_str(), &end);
        if (!end || *end != 0)
            Refuse();
    }
    if (q.textLiteral != IsTextCode(p->code))
        Refuse();
    return q;
}

bool Query::matches(const ObjectData& object) const
{
    // The names must be equal; bases are not followed, so "Thing" does not select objects of type
    // "Sample".
    if (!type.empty() && object.type != type)
        return false;
    if (property.empty())
        return true;
    auto it = object.values.find(property);
    if (textLiteral) {
        std::wstring value = it == object.values.end() || it->second.texts.empty() ? L"" : it->second.texts[0];
        return value == text;
    }
    return (it == object.values.end() ? 0.0 : NumberOf(it->second)) == number;
}

} // namespace stqdbl
