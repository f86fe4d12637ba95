// sha256.cpp: the SHA-256 compression function and its padding.
#include "sha256.h"

#include <cstring>

namespace {

// Hashes a byte stream in blocks of 64 bytes. Update gathers input in m_abBlock and passes each
// full block to Compress, which folds it into the eight words of m_adwState. Finish pads what
// remains, compresses the last one or two blocks and writes the state out as the digest, high byte
// first. Nothing puts the state back to its initial value afterwards, so an object serves one
// message, and Sha256Hex makes a new one for each call.
const uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

const std::size_t BLOCK_SIZE = 64;
// The message length closes the last block as a 64-bit count of bits.
const std::size_t LENGTH_FIELD_SIZE = 8;

uint32_t RotateRight(uint32_t dw, int nBits)
{
    // nBits must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined
    // for a 32-bit value.
    return dw >> nBits | dw << (32 - nBits);
}

uint32_t ReadBigEndian(const uint8_t* p)
{
    // The casts come before the shifts because a byte is promoted to a signed int, where 0x80 <<
    // 24 would not fit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

}  // namespace

CSha256::CSha256() : m_abBlock(), m_nBlockUsed(0), m_qwTotalBytes(0)
{
    std::memcpy(m_adwState, INITIAL_STATE, sizeof m_adwState);
}

void CSha256::Compress(const uint8_t* pBlock)
{
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = ReadBigEndian(pBlock + 4 * t);
    // Stretches the 16 words of the block to 64. Each new word depends on words 2, 7, 15 and 16
    // places back, so they must be filled in rising order.
    for (int t = 16; t < 64; ++t) {
        uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    uint32_t a = m_adwState[0], b = m_adwState[1], c = m_adwState[2], d = m_adwState[3];
    uint32_t e = m_adwState[4], f = m_adwState[5], g = m_adwState[6], h = m_adwState[7];
    for (int t = 0; t < 64; ++t) {
        uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + sum1 + choose + ROUND_CONSTANTS[t] + w[t];
        uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = sum0 + majority;
        // The working variables move down one place, from h backwards, so that each is read before
        // it is overwritten. e needs the old d, and a comes last because b takes its old value.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds' result is added to the state from before the block, modulo 2^32, which chains
    // each block to all the earlier ones.
    m_adwState[0] += a;
    m_adwState[1] += b;
    m_adwState[2] += c;
    m_adwState[3] += d;
    m_adwState[4] += e;
    m_adwState[5] += f;
    m_adwState[6] += g;
    m_adwState[7] += h;
}

void CSha256::Update(const void* pData, std::size_t nBytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    m_qwTotalBytes += nBytes;
    while (nBytes > 0) {
        // With 60 bytes held and 10 arriving, the first pass takes 4 and compresses the block; the
        // second stores the other 6. On leaving the loop m_nBlockUsed is therefore at most 63.
        std::size_t nTake = BLOCK_SIZE - m_nBlockUsed;
        if (nTake > nBytes)
            nTake = nBytes;
        std::memcpy(m_abBlock + m_nBlockUsed, p, nTake);
        m_nBlockUsed += nTake;
        p += nTake;
        nBytes -= nTake;
        if (m_nBlockUsed == BLOCK_SIZE) {
            Compress(m_abBlock);
            m_nBlockUsed = 0;
        }
    }
}

void CSha256::Finish(uint8_t abDigest[SHA256_DIGEST_SIZE])
{
    uint64_t qwBits = m_qwTotalBytes * 8;
    // There is room for this marker because Update never leaves a full block behind. The padding
    // bypasses Update, so it does not count towards the message length.
    m_abBlock[m_nBlockUsed++] = 0x80;
    // With 55 bytes held the marker makes 56 and the length still fits behind it. With 56 held it
    // makes 57, so this block is filled with zeros and the length goes into another one.
    if (m_nBlockUsed > BLOCK_SIZE - LENGTH_FIELD_SIZE) {
        std::memset(m_abBlock + m_nBlockUsed, 0, BLOCK_SIZE - m_nBlockUsed);
        Compress(m_abBlock);
        m_nBlockUsed = 0;
    }
    std::memset(m_abBlock + m_nBlockUsed, 0, BLOCK_SIZE - LENGTH_FIELD_SIZE - m_nBlockUsed);
    // Big-endian: the lowest byte of the count lands in byte 63 of the block, the highest in byte
    // 56.
    for (std::size_t i = 0; i < LENGTH_FIELD_SIZE; ++i)
        m_abBlock[BLOCK_SIZE - 1 - i] = static_cast<uint8_t>(qwBits >> (8 * i));
    Compress(m_abBlock);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            abDigest[4 * i + k] = static_cast<uint8_t>(m_adwState[i] >> (24 - 8 * k));
}

std::string Sha256Hex(const void* pData, std::size_t nBytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    CSha256 sha;
    sha.Update(pData, nBytes);
    uint8_t abDigest[SHA256_DIGEST_SIZE];
    sha.Finish(abDigest);
    std::string strHex;
    for (uint8_t by : abDigest) {
        strHex += DIGITS[by >> 4];
        strHex += DIGITS[by & 15];
    }
    return strHex;
}
