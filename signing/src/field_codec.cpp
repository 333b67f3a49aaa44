/*
 * Turns magics, numbers and counted contents into bytes and back. The Append functions only add to
 * the end of a string, so the order of calls is the layout of the file. FieldReader keeps one
 * position, which Magic, Decimal and Content advance after their length check has passed; Count,
 * Field and Skip are built on these. What it hands out are views into the caller's bytes, not
 * copies.
 */
#include "field_codec.h"

#include <algorithm>
#include <cstring>

namespace qxc {

bool MagicMatches(Bytes bytes, const char* magic)
{
    const size_t length = std::strlen(magic);
    const size_t available = std::min(bytes.size(), kMagicSize);
    // A magic this long would leave no room for a NUL in its field.
    if (length >= kMagicSize)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (i >= available || bytes[i] != static_cast<uint8_t>(magic[i]))
            return false;
    }
    // For the magic "abc", the three bytes "abc" match because they end there, while "abcd" fails
    // on the fourth byte.
    return length >= available || bytes[length] == 0;
}

std::string EncodeDecimal(int32_t value)
{
    std::string text = std::to_string(value);
    // 42 becomes "42", a NUL and eight spaces. "-2147483648" fills all 11 bytes and is stored
    // without a NUL, so a reader must stop at the field size too.
    if (text.size() < kDecimalSize)
        text.push_back('\0');
    text.resize(kDecimalSize, ' ');
    return text;
}

int32_t ParseDecimal(Bytes bytes)
{
    const size_t end = std::min(bytes.size(), kDecimalSize);
    size_t i = 0;
    auto isSpace = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < end && isSpace(bytes[i]))
        ++i;
    bool negative = false;
    if (i < end && (bytes[i] == '-' || bytes[i] == '+'))
        negative = bytes[i++] == '-';
    // At most 11 digits are read, which an int64_t holds without overflow; "99999999999" is then
    // clamped to INT32_MAX.
    int64_t value = 0;
    for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10 + (bytes[i] - '0');
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void AppendMagic(std::string& out, const char* magic)
{
    std::string field(magic);
    field.resize(kMagicSize, '\0');
    out += field;
}

void AppendDecimal(std::string& out, int32_t value)
{
    out += EncodeDecimal(value);
}

void AppendField(std::string& out, std::string_view content)
{
    AppendDecimal(out, static_cast<int32_t>(content.size()));
    out += content;
}

bool FieldReader::Magic(Bytes& magic)
{
    if (Remaining() < kMagicSize)
        return false;
    magic = bytes_.subspan(pos_, kMagicSize);
    pos_ += kMagicSize;
    return true;
}

bool FieldReader::Decimal(int32_t& value)
{
    if (Remaining() < kDecimalSize)
        return false;
    value = ParseDecimal(bytes_.subspan(pos_, kDecimalSize));
    pos_ += kDecimalSize;
    return true;
}

bool FieldReader::Count(int32_t& count)
{
    // A negative count returns false with the position already past its 11 bytes.
    return Decimal(count) && count >= 0;
}

bool FieldReader::Content(int32_t count, Bytes& content)
{
    // A reader started beyond the bytes has no content to give, not even an empty one.
    if (count < 0 || pos_ > bytes_.size() || Remaining() < static_cast<size_t>(count))
        return false;
    content = bytes_.subspan(pos_, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
    return true;
}

bool FieldReader::Field(Bytes& content)
{
    int32_t count = 0;
    // When the content does not fit, the reader stays behind the count and is not set back to the
    // start of the field.
    return Count(count) && Content(count, content);
}

bool FieldReader::Skip(int32_t count)
{
    Bytes skipped;
    return Content(count, skipped);
}

} // namespace qxc
