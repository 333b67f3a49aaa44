// Personal certificates and personal private key files as plain functions
// over their bytes. Results are the library's QXCErr codes.
#pragma once

#include "field_codec.h"
#include "qxcrypt.h"

#include <string>
#include <string_view>

namespace qxc {

// Length of a 1024-bit public key as hex text of its PKCS #1 encoding.
inline constexpr int32_t kPublicKeyHexLength = 276;

std::string BuildCertificate(std::string_view publicKeyHex, std::string_view coInfo, int32_t time);

// The key field of a certificate (at least 276 bytes): 26, 64, 35.
QXCErr ReadCertificatePublicKey(Bytes certificate, Bytes& key);
// The CoInfo text up to its NUL, the magic not compared: 36, 20.
QXCErr ReadCertificateCoInfo(Bytes certificate, std::string& coInfo);
// The creation time: 26, 64, 36, 21, 16.
QXCErr ReadCertificateTime(Bytes certificate, int32_t& time);

// The parts of a personal private key file, read in file order.
QXCErr ReadPrivateKeyPart(FieldReader& reader, Bytes& privateKeyHex);  // 34, 66, 33, 32
QXCErr ReadCertificatePart(FieldReader& reader, Bytes& certificate);   // 25, 24, 64

} // namespace qxc
