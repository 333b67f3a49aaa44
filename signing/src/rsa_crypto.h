// RSA keys as upper-case hex text of their PKCS #1 DER encoding, and
// RSASSA-PKCS1-v1_5 signatures with SHA-1 over streamed bytes, by Crypto++.
// Every function here may throw; the exports catch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qxc {

struct HexKeyPair {
    std::string privateKeyHex;
    std::string publicKeyHex;
};

// A new key pair with public exponent 17, from a random pool seeded with
// digits drawn from the operating system's strong random source.
HexKeyPair GenerateHexKeyPair(unsigned int modulusBits);

class HexSigner {
public:
    explicit HexSigner(std::string_view privateKeyHex);
    ~HexSigner();
    void Update(const uint8_t* bytes, size_t size);
    // The signature as upper-case hex text.
    std::string FinishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class HexVerifier {
public:
    // False from Verify when the signature's length does not fit the key.
    HexVerifier(std::string_view publicKeyHex, std::string_view signatureHex);
    ~HexVerifier();
    void Update(const uint8_t* bytes, size_t size);
    bool Verify();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qxc
