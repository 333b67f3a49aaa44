// The three field encodings of the signing library's files, read from and
// written to bytes.
//
// Precondition (the readers'): the bytes are the whole content of a file as
// read; nothing else is known of them. The fuzz input drives a reader over
// its own tail: the first bytes choose the reads, the rest are the file.
//
// Invariants: a reader's position only moves forward, by exactly what a
// successful read took, and never beyond the bytes; a failed read moves
// nothing; every field handed out lies inside the bytes. A decimal field
// reads back the value it was written with; a magic field written with a
// magic matches it; a magic matches only bytes that start with it and a NUL.
#include "field_codec.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using namespace qxc;

namespace {

void CheckMagic(Bytes bytes, const char* magic)
{
    const size_t length = std::strlen(magic);
    if (MagicMatches(bytes, magic)) {
        const size_t available = std::min(bytes.size(), kMagicSize);
        FUZZ_CHECK(length <= available && std::memcmp(bytes.data(), magic, length) == 0);
        FUZZ_CHECK(length == available || bytes[length] == 0);
    }
    std::string field;
    AppendMagic(field, magic);
    FUZZ_CHECK(field.size() == kMagicSize && MagicMatches(AsBytes(field), magic));
}

void CheckDecimal(int32_t value)
{
    const std::string field = EncodeDecimal(value);
    FUZZ_CHECK(field.size() == kDecimalSize);
    FUZZ_CHECK(ParseDecimal(AsBytes(field)) == value);
    const size_t nul = field.find('\0');
    FUZZ_CHECK(nul == std::string::npos ? std::to_string(value).size() == kDecimalSize
                                        : field.substr(0, nul) == std::to_string(value));
}

void ReadFields(FuzzedDataProvider& choices, Bytes file)
{
    FieldReader reader(file, choices.ConsumeIntegralInRange<size_t>(0, file.size() + 2));
    for (int step = 0; step < 16 && choices.remaining_bytes() > 0; ++step) {
        const size_t before = reader.Position();
        Bytes part;
        int32_t value = 0;
        bool ok = false;
        size_t taken = 0;
        bool countFirst = false; // reads a count, then fails on its value or content
        switch (choices.ConsumeIntegralInRange(0, 5)) {
        case 0:
            ok = reader.Magic(part);
            taken = kMagicSize;
            break;
        case 1:
            ok = reader.Decimal(value);
            taken = kDecimalSize;
            break;
        case 2:
            ok = reader.Count(value);
            taken = kDecimalSize;
            countFirst = true;
            FUZZ_CHECK(!ok || value >= 0);
            break;
        case 3:
            value = choices.ConsumeIntegral<int32_t>();
            ok = reader.Content(value, part);
            taken = ok ? static_cast<size_t>(value) : 0;
            break;
        case 4:
            ok = reader.Field(part);
            taken = ok ? kDecimalSize + part.size() : 0;
            countFirst = true;
            break;
        default:
            value = choices.ConsumeIntegral<int32_t>();
            ok = reader.Skip(value);
            taken = ok ? static_cast<size_t>(value) : 0;
            break;
        }
        FUZZ_CHECK(LiesInside(part, file));
        if (ok) {
            FUZZ_CHECK(reader.Position() == before + taken);
            FUZZ_CHECK(reader.Position() <= file.size());
        } else if (reader.Position() != before) {
            FUZZ_CHECK(countFirst && reader.Position() == before + kDecimalSize);
        }
        FUZZ_CHECK(reader.Remaining() == (reader.Position() <= file.size() ? file.size() - reader.Position() : 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider choices(data, size);
    const size_t fileSize = choices.ConsumeIntegralInRange<size_t>(0, choices.remaining_bytes());
    const std::vector<uint8_t> file = choices.ConsumeBytes<uint8_t>(fileSize);
    const Bytes bytes(file.data(), file.size());

    FUZZ_CHECK(ParseDecimal(bytes) == ParseDecimal(bytes.first(std::min(bytes.size(), kDecimalSize))));
    for (const char* magic : {kCertificateMagic, kPrivateKeyFileMagic, kTrailerMagic})
        CheckMagic(bytes, magic);
    CheckDecimal(choices.ConsumeIntegral<int32_t>());
    ReadFields(choices, bytes);
    return 0;
}
