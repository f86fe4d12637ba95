// sha256.h: SHA-256 (FIPS 180-4) of a byte run, portable, for the carried image's digest.
#ifndef PELMORA_SHA256_H
#define PELMORA_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

const std::size_t SHA256_DIGEST_SIZE = 32;

// A digest computed piece by piece: Update any number of times, then Finish once.
class CSha256 {
public:
    CSha256();

    void Update(const void* pData, std::size_t nBytes);
    void Finish(uint8_t abDigest[SHA256_DIGEST_SIZE]);

private:
    void Compress(const uint8_t* pBlock);

    uint32_t m_adwState[8];
    uint8_t m_abBlock[64];
    std::size_t m_nBlockUsed;
    uint64_t m_qwTotalBytes;
};

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const void* pData, std::size_t nBytes);

#endif
