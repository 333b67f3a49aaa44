/*
 * Implements the core's strings, each over one buffer with room for its capacity plus a
 * terminator. Constructors build a buffer of exactly the needed size, assignments go through
 * assign, which reuses or reallocates it, and the destructor frees it. The explicit instantiations
 * supply these members for the two character widths that String and WString derive from.
 */
#include "String.h"

#include "Memory.h"

#include <cwchar>
#include <cstring>
#include <utility>

namespace qx::vrk {

namespace {

template <typename Char>
std::size_t TextLength(const Char* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// The text may be null when count is 0, because the copy is then skipped and only the terminator
// is written.
template <typename Char>
Char* NewBuffer(const Char* text, std::size_t count)
{
    auto* buffer = static_cast<Char*>(Allocate((count + 1) * sizeof(Char)));
    if (count)
        std::memcpy(buffer, text, count * sizeof(Char));
    buffer[count] = 0;
    return buffer;
}

} // namespace

template <typename Char>
BasicString<Char>::BasicString()
    : BasicString(static_cast<const Char*>(nullptr))
{
}

template <typename Char>
BasicString<Char>::BasicString(const Char* text)
{
    std::size_t n = text ? TextLength(text) : 0;
    begin_ = NewBuffer(text, n);
    end_ = capEnd_ = begin_ + n;
}

template <typename Char>
BasicString<Char>::BasicString(const BasicString& other)
{
    std::size_t n = other.length();
    begin_ = NewBuffer(other.begin_, n);
    end_ = capEnd_ = begin_ + n;
}

template <typename Char>
BasicString<Char>::~BasicString()
{
    Free(begin_);
}

template <typename Char>
void BasicString<Char>::assign(const Char* text, std::size_t n)
{
    std::size_t c = capacity();
    // With a capacity of 10, lengths 5 to 10 reuse the buffer, 11 grows it, and 4 shrinks it
    // because 2 * 4 < 10.
    if (c < n || 2 * n < c) {
        // Grows when too small, shrinks when more than twice the need; a
        // failed reallocation leaves the string as it was.
        begin_ = static_cast<Char*>(Reallocate(begin_, (n + 1) * sizeof(Char)));
        capEnd_ = begin_ + n;
    }
    if (n)
        std::memmove(begin_, text, n * sizeof(Char));
    begin_[n] = 0;
    end_ = begin_ + n;
}

template <typename Char>
BasicString<Char>& BasicString<Char>::operator=(const BasicString& other)
{
    // Skipping self-assignment matters because assign may reallocate the very buffer that it would
    // then read from.
    if (other.begin_ != begin_)
        assign(other.begin_, other.length());
    return *this;
}

template <typename Char>
BasicString<Char>& BasicString<Char>::operator=(const Char* text)
{
    if (text != begin_)
        assign(text, text ? TextLength(text) : 0);
    return *this;
}

template <typename Char>
void BasicString<Char>::swap(BasicString& other) noexcept
{
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capEnd_, other.capEnd_);
}

// The template bodies are not in the header, so other translation units link against these two
// instantiations.
template class BasicString<char>;
template class BasicString<wchar_t>;

bool WString::equalsIgnoreCase(const WString& other) const
{
    return _wcsicmp(c_str(), other.c_str()) == 0;
}

WString operator+(const WString& first, const WString& second)
{
    WString result;
    std::size_t a = first.length();
    std::size_t b = second.length();
    auto* joined = static_cast<wchar_t*>(Allocate((a + b + 1) * sizeof(wchar_t)));
    std::memcpy(joined, first.c_str(), a * sizeof(wchar_t));
    std::memcpy(joined + a, second.c_str(), b * sizeof(wchar_t));
    joined[a + b] = 0;
    // The temporary buffer has no owner, so it must be freed by hand when assign fails to
    // allocate.
    try {
        result.assign(joined, a + b);
    } catch (...) {
        Free(joined);
        throw;
    }
    Free(joined);
    return result;
}

} // namespace qx::vrk
