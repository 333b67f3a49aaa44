// The core's narrow (ANSI code page) and wide (UTF-16) strings. Both are
// three pointers, begin, end and capacity end, over a buffer from the
// allocator library that always holds a terminator at end. Wide strings
// cross the storage interface as these objects themselves.
#pragma once

#include <cstddef>

namespace qx::vrk {

template <typename Char>
class BasicString {
public:
    BasicString();
    BasicString(const Char* text); // null counts as ""
    BasicString(const BasicString& other);
    BasicString& operator=(const BasicString& other);
    BasicString& operator=(const Char* text);
    ~BasicString();

    const Char* c_str() const { return begin_; }
    bool empty() const { return end_ == begin_; }
    std::size_t length() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t capacity() const { return static_cast<std::size_t>(capEnd_ - begin_); }
    Char operator[](std::size_t index) const { return begin_[index]; }

    // Replaces the text by count units at text (no terminator needed).
    void assign(const Char* text, std::size_t count);
    void swap(BasicString& other) noexcept;

private:
    Char* begin_;
    Char* end_;
    Char* capEnd_;
};

class WString;

// Narrow text in the ANSI code page.
class String : public BasicString<char> {
public:
    using BasicString<char>::BasicString;
    using BasicString<char>::operator=;
    String() = default;
    // The wide text up to its first zero unit, converted with the default
    // converter; "" without ICU when it is empty.
    explicit String(const WString& wide);
};

// UTF-16 text.
class WString : public BasicString<wchar_t> {
public:
    using BasicString<wchar_t>::BasicString;
    using BasicString<wchar_t>::operator=;
    WString() = default;

    // The narrow text up to its first zero byte, converted with the default
    // converter; "" without ICU when it is empty.
    WString& assignNarrow(const char* narrow);

    // True when the texts are equal ignoring case.
    bool equalsIgnoreCase(const WString& other) const;
};

WString operator+(const WString& first, const WString& second);

static_assert(sizeof(String) == 3 * sizeof(void*) && sizeof(WString) == 3 * sizeof(void*));

} // namespace qx::vrk

namespace vrk = qx::vrk;
