// sha256_test.cpp: SHA-256 against the FIPS 180-4 examples, whole and fed in pieces.
#include "sha256.h"

#include <gtest/gtest.h>

namespace {

// Hashes each message of one table in two ways and expects the same hex digest. One test makes a
// single Sha256Hex call; the other feeds CSha256 through Update, calls Finish once and turns the
// raw digest into hex itself.
struct SDigestCase {
    const char* why;
    std::string message;
    const char* digest;
};

const SDigestCase CASES[] = {
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"448 bits: the padding needs a block of its own", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"one million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, FipsExamples)
{
    for (const SDigestCase& c : CASES)
        EXPECT_EQ(Sha256Hex(c.message.data(), c.message.size()), c.digest) << c.why;
}

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest)
{
    for (const SDigestCase& c : CASES) {
        // 63, 64 and 65 bytes fall just under, on and just over SHA-256's 64-byte block.
        for (std::size_t nPiece : {1u, 3u, 63u, 64u, 65u, 1000u}) {
            CSha256 sha;
            // The last piece is cut to what remains: 56 bytes in threes end with a piece of 2. The
            // empty message skips the loop, so Finish runs without an Update.
            for (std::size_t i = 0; i < c.message.size(); i += nPiece)
                sha.Update(c.message.data() + i, std::min(nPiece, c.message.size() - i));
            uint8_t abDigest[SHA256_DIGEST_SIZE];
            sha.Finish(abDigest);
            std::string strHex;
            char szByte[3];
            for (uint8_t by : abDigest) {
                std::snprintf(szByte, sizeof szByte, "%02x", by);
                strHex += szByte;
            }
            EXPECT_EQ(strHex, c.digest) << c.why << " in pieces of " << nPiece;
        }
    }
}

}  // namespace
