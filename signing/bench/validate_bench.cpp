// Validates a 64 MiB signed file and hashes the same bytes with SHA-1 alone,
// both read from the file in the same way; prints the times and their ratio
// (the goal: validation within 1.2 times the bare hash).
#include "qxcrypt.h"

#include <cryptopp/sha.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr int kRounds = 5;

double Seconds(const std::chrono::steady_clock::duration& d)
{
    return std::chrono::duration<double>(d).count();
}

bool WriteContent(const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::vector<unsigned char> block(1 << 20);
    for (size_t done = 0; done < kFileSize; done += block.size()) {
        // The bytes vary with their position in the whole file, not just in the block. The
        // multiplication is done in size_t, and the cast keeps the low 8 bits of the shifted
        // product.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>((done + i) * 2654435761u >> 13);
        std::fwrite(block.data(), 1, block.size(), file);
    }
    return std::fclose(file) == 0;
}

// SHA-1 of the file's first count bytes, read in the chunks validation uses.
double HashSeconds(const char* path, long long count)
{
    // The clock starts before the file is opened and the buffer allocated, so these costs count as
    // part of the hash time.
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(path, "rb");
    std::vector<unsigned char> chunk(1 << 20);
    CryptoPP::SHA1 sha;
    while (count > 0) {
        // The last chunk is cut to what remains, so no byte beyond count enters the hash.
        const size_t want = static_cast<size_t>(std::min<long long>(count, static_cast<long long>(chunk.size())));
        if (std::fread(chunk.data(), 1, want, file) != want)
            break;
        sha.Update(chunk.data(), want);
        count -= static_cast<long long>(want);
    }
    unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
    sha.Final(digest);
    std::fclose(file);
    return Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main()
{
    CreateDirectoryA("qxc-bench", nullptr);
    QXCSetTmpDir("qxc-bench");
    const char* file = "qxc-bench\\big.bin";
    // The steps depend on each other: the personal key file is split into the key and the
    // certificate that signing needs. The first failure skips the rest.
    if (!WriteContent(file) || QXCGeneratePersonalPrivateKey("qxc-bench\\b.ppk", "Bench Signer") != QXC_OK ||
        QXCDecomposePerPrivateFile("qxc-bench\\b.ppk", "qxc-bench\\b.key", "qxc-bench\\b.percert") != QXC_OK ||
        QXCSignFile(file, "qxc-bench\\b.key", "qxc-bench\\b.percert", 0) != QXC_OK) {
        std::printf("setting up the signed file failed\n");
        return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(file, GetFileExInfoStandard, &data);
    // The low half of the size is enough, as a file of about 64 MiB stays far below 4 GiB. The
    // last 285 bytes are left out of the bare hash.
    const long long signedPart = static_cast<long long>(data.nFileSizeLow) - 285;

    // Both start far above any expected time, so the first round replaces them.
    double validate = 1e9, hash = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Keys are unloaded and the certificate added again in each round, before the clock
        // starts. Every validation thus begins from the same key state, and this setup is not
        // measured.
        QXCUnloadKeys();
        QXCAddPubFile("qxc-bench", "b.percert");
        const auto start = std::chrono::steady_clock::now();
        const QXCErr result = QXCValidateFile(file);
        // The shortest of the five rounds is kept, which leaves out delays from other activity on
        // the machine.
        validate = std::min(validate, Seconds(std::chrono::steady_clock::now() - start));
        if (result != QXC_OK) {
            std::printf("validation failed: %d\n", result);
            return 1;
        }
        // Hashing follows validation within the same round, so both meet similar conditions, such
        // as a file already in the system's cache.
        hash = std::min(hash, HashSeconds(file, signedPart));
    }
    std::printf("validate %.3f s, SHA-1 alone %.3f s, ratio %.3f (goal: at most 1.2)\n", validate, hash,
                validate / hash);
    QXCUnloadKeys();
    DeleteFileA(file);
    return 0;
}
