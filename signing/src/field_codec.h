// The three field encodings every file of the library is built from, as plain
// functions over bytes: MagicField (30 bytes), DecimalField (11 bytes) and
// LengthPrefixedField (a DecimalField count, then that many bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qxc {

using Bytes = std::span<const uint8_t>;

inline constexpr size_t kMagicSize = 30;
inline constexpr size_t kDecimalSize = 11;

inline constexpr const char* kCertificateMagic = "QXPERDC_VER:1.0";
inline constexpr const char* kPrivateKeyFileMagic = "QXPERPRIVATEKEY_VER:1.0";
inline constexpr const char* kTrailerMagic = "QXPERSIGNATURE_VER:1.0";

// True when the bytes, read as a NUL-terminated text (at most 30 of them),
// equal the magic. Fewer than 30 bytes compare as if padded with NULs.
bool MagicMatches(Bytes bytes, const char* magic);

// The value as decimal text, a NUL, then spaces up to 11 bytes.
std::string EncodeDecimal(int32_t value);
// atoi rules over at most 11 bytes: leading white space, a sign, digits.
// Values beyond the int32 range saturate.
int32_t ParseDecimal(Bytes bytes);

void AppendMagic(std::string& out, const char* magic);
void AppendDecimal(std::string& out, int32_t value);
void AppendField(std::string& out, std::string_view content);

// Reads fields front to back; every read is checked against the bytes present.
class FieldReader {
public:
    explicit FieldReader(Bytes bytes, size_t offset = 0) : bytes_(bytes), pos_(offset) {}

    // The 30 bytes of a magic field, or false when fewer remain.
    bool Magic(Bytes& magic);
    bool Decimal(int32_t& value);
    // The count of a length-prefixed field: false when it cannot be read or
    // is negative.
    bool Count(int32_t& count);
    // Count bytes of content: false when fewer remain.
    bool Content(int32_t count, Bytes& content);
    // A whole length-prefixed field.
    bool Field(Bytes& content);
    bool Skip(int32_t count);

    size_t Position() const { return pos_; }
    size_t Remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }

private:
    Bytes bytes_;
    size_t pos_;
};

inline Bytes AsBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace qxc
