/*
 * Generates RSA keys and drives the Crypto++ accumulators that sign and verify. Keys and
 * signatures come in and go out as hex text, converted by HexEncode and HexDecode. HexSigner and
 * HexVerifier follow the same steps: the constructor decodes the key and opens an accumulator,
 * Update hashes the message in pieces of any size, and FinishHex or Verify ends the run. Each
 * holds its Crypto++ objects in a State, which keeps the library out of the header.
 */
#include "rsa_crypto.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/randpool.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

namespace qxc {

namespace {

using Scheme = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>;

constexpr size_t kSeedDigits = 500;

std::string HexEncode(const std::string& bytes)
{
    std::string hex;
    // The source owns the filters handed to it and deletes them. The argument true pumps all input
    // at once, so hex is complete after this statement.
    CryptoPP::StringSource(bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
    return hex;
}

// HexDecoder passes over characters that are not hex digits, so a line break at the end of a key
// file does not matter.
std::string HexDecode(std::string_view hex)
{
    std::string bytes;
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(hex.data()), hex.size(), true,
                           new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

// Decimal digits drawn without bias from the operating system's source.
std::string SeedDigits()
{
    CryptoPP::NonblockingRng os;
    std::string digits;
    while (digits.size() < kSeedDigits) {
        CryptoPP::byte block[64];
        os.GenerateBlock(block, sizeof block);
        for (CryptoPP::byte b : block) {
            // Bytes 250 to 255 are dropped, because 256 is no multiple of 10 and they would favour
            // the digits 0 to 5. Byte 137 gives '7', byte 252 gives nothing.
            if (b < 250 && digits.size() < kSeedDigits)
                digits.push_back(static_cast<char>('0' + b % 10));
        }
    }
    return digits;
}

// A key from the hex text of its PKCS #1 encoding.
template <typename Key, typename Decode>
Key DecodeKey(std::string_view hex, Decode decode)
{
    const std::string der = HexDecode(hex);
    // With no filter attached, the decoded bytes wait in the source's own queue, and
    // MaxRetrievable tells the key decoder how many there are. Malformed encoding makes the
    // decoder throw.
    CryptoPP::StringSource source(der, true);
    Key key;
    (key.*decode)(source, false, source.MaxRetrievable());
    return key;
}

CryptoPP::RSA::PrivateKey DecodePrivateKey(std::string_view hex)
{
    return DecodeKey<CryptoPP::RSA::PrivateKey>(hex, &CryptoPP::RSA::PrivateKey::BERDecodePrivateKey);
}

CryptoPP::RSA::PublicKey DecodePublicKey(std::string_view hex)
{
    return DecodeKey<CryptoPP::RSA::PublicKey>(hex, &CryptoPP::RSA::PublicKey::BERDecodePublicKey);
}

} // namespace

HexKeyPair GenerateHexKeyPair(unsigned int modulusBits)
{
    const std::string seed = SeedDigits();
    CryptoPP::RandomPool pool;
    pool.IncorporateEntropy(reinterpret_cast<const CryptoPP::byte*>(seed.data()), seed.size());

    CryptoPP::RSA::PrivateKey key;
    key.Initialize(pool, modulusBits, CryptoPP::Integer(17));
    CryptoPP::RSA::PublicKey publicKey(key);

    std::string privateDer, publicDer;
    CryptoPP::StringSink privateSink(privateDer), publicSink(publicDer);
    key.DEREncodePrivateKey(privateSink);
    publicKey.DEREncodePublicKey(publicSink);
    return {HexEncode(privateDer), HexEncode(publicDer)};
}

struct HexSigner::State {
    explicit State(const CryptoPP::RSA::PrivateKey& key) : signer(key) {}
    CryptoPP::AutoSeededRandomPool rng; // for the blinding of the private operation
    Scheme::Signer signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

HexSigner::HexSigner(std::string_view privateKeyHex)
    : state_(std::make_unique<State>(DecodePrivateKey(privateKeyHex)))
{
    // The accumulator needs both the signer and the generator, so it is made once State is
    // complete.
    state_->accumulator.reset(state_->signer.NewSignatureAccumulator(state_->rng));
}

// Defined here because unique_ptr can delete State only where the type is complete.
HexSigner::~HexSigner() = default;

void HexSigner::Update(const uint8_t* bytes, size_t size)
{
    state_->accumulator->Update(bytes, size);
}

// Sign takes over the accumulator and deletes it, hence the release. None is left afterwards, so
// an object gives one signature, and neither Update nor a second FinishHex may follow.
std::string HexSigner::FinishHex()
{
    std::string signature(state_->signer.MaxSignatureLength(), '\0');
    const size_t length = state_->signer.Sign(
        state_->rng, state_->accumulator.release(), reinterpret_cast<CryptoPP::byte*>(signature.data()));
    // The buffer was sized for the longest possible signature; only the bytes really written go
    // into the hex text.
    signature.resize(length);
    return HexEncode(signature);
}

struct HexVerifier::State {
    explicit State(const CryptoPP::RSA::PublicKey& key) : verifier(key) {}
    Scheme::Verifier verifier;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    bool lengthFits = false;
};

HexVerifier::HexVerifier(std::string_view publicKeyHex, std::string_view signatureHex)
    : state_(std::make_unique<State>(DecodePublicKey(publicKeyHex)))
{
    state_->accumulator.reset(state_->verifier.NewVerificationAccumulator());
    const std::string signature = HexDecode(signatureHex);
    // A signature of the wrong length is never handed to the verifier. Update still works in that
    // case, and Verify returns false without asking the library.
    state_->lengthFits = signature.size() == state_->verifier.SignatureLength();
    if (state_->lengthFits)
        state_->verifier.InputSignature(*state_->accumulator,
                                        reinterpret_cast<const CryptoPP::byte*>(signature.data()),
                                        signature.size());
}

HexVerifier::~HexVerifier() = default;

void HexVerifier::Update(const uint8_t* bytes, size_t size)
{
    state_->accumulator->Update(bytes, size);
}

bool HexVerifier::Verify()
{
    return state_->lengthFits && state_->verifier.VerifyAndRestart(*state_->accumulator);
}

} // namespace qxc
