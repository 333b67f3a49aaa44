// The signature trailer as plain functions over bytes. A trailer is found
// from the end of the file: the end marker at F - 18 and the trailer length
// at F - 11. Anything inconsistent with the bytes present counts as no trailer.
#pragma once

#include "field_codec.h"
#include "qxcrypt.h"

#include <string>

namespace qxc {

inline constexpr size_t kTrailerEndSize = 18;      // end marker (7) and total length (11)
inline constexpr int64_t kSignedPartDistance = 285; // signed part ends this far before the end
inline constexpr int64_t kValueDistance = 296;      // the value field's distance from the end
inline constexpr int64_t kTrailerFixedSize = 81;    // every field of the trailer but certificate and signature
inline constexpr char kEndMarker[] = "QXSIGN";      // written with its NUL
inline constexpr char kOlderEndMarker[] = "SIGNED";

enum class TrailerKind { None, Current, Older };

struct TrailerEnd {
    TrailerKind kind = TrailerKind::None;
    int64_t length = 0; // of the whole trailer
};

// The last 18 bytes of a file of fileSize bytes.
TrailerEnd ParseTrailerEnd(Bytes last18, int64_t fileSize);

// The certificate field that follows the trailer's magic.
bool TrailerCertificate(Bytes trailer, Bytes& certificate);
// The signer's CoInfo, from the embedded certificate.
bool TrailerCoInfo(Bytes trailer, std::string& coInfo);

// Fields at fixed distances, read from the file's last bytes: tail holds the
// last min(F, max(trailerLength, 296)) bytes of a file.
QXCErr CheckTrailerMagic(Bytes tail, int64_t trailerLength); // 29, 68
QXCErr ReadSignatureField(Bytes tail, Bytes& signatureHex);  // 19
QXCErr ReadValueField(Bytes tail, int32_t& value);           // 16

} // namespace qxc
