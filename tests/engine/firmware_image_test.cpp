// firmware_image_test.cpp: decoding of the carried image text and the check of its frames.
#include "fake_window.h"
#include "firmware_text.h"
#include "sha256.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the three steps between the carried text and a usable image: decoding the hexadecimal
// digits, walking the frames by their length fields, and comparing the digest. Expected values
// come from a decoder of the test's own, so a fault in the engine's decoder cannot hide itself.
// The platform is reset before each test, and a test may then replace or remove the image text.
class FirmwareImage : public ::testing::Test {
protected:
    void SetUp() override { vplat::Reset(); }
    std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>();
};

TEST_F(FirmwareImage, CarriedImageIs307FramesThatEndExactlyAtItsLength)
{
    int nLen = window->LoadFirmwareImage(window->m_abImage);
    ASSERT_EQ(nLen, 46524);

    int nFrames = 0, nLongest = 0, nLast = -1;
    int offset = 0;
    while (offset < nLen) {
        int n = window->m_abImage[offset] << 8 | window->m_abImage[offset + 1];
        nLongest = std::max(nLongest, n);
        nLast = n;
        // The length field is two bytes, high byte first, and does not count itself, hence the 2
        // added to reach the next frame.
        offset += n + 2;
        ++nFrames;
    }
    EXPECT_EQ(offset, 46524);
    EXPECT_EQ(nFrames, 307);
    EXPECT_EQ(nLongest, 274);
    EXPECT_EQ(nLast, 210);
    EXPECT_TRUE(ImageFramesTileExactly(window->m_abImage, nLen));
}

// The carried text decoded here, not by the code under test.
std::string DecodedCarriedText()
{
    std::string image;
    for (size_t i = 0; i + 1 < g_nFirmwareTextSize; i += 2)
        image += static_cast<char>(std::stoi(std::string(g_achFirmwareText + i, 2), nullptr, 16));
    return image;
}

TEST_F(FirmwareImage, RecordedDigestIsThatOfTheCarriedText)
{
    std::string image = DecodedCarriedText();
    EXPECT_EQ(std::string(CarriedImageSha256()), Sha256Hex(image.data(), image.size()));
    EXPECT_EQ(std::string(window->m_strImageSha256), std::string(CarriedImageSha256()));
}

TEST_F(FirmwareImage, OnlyTheWholeCarriedImageIsIntact)
{
    std::string carried = DecodedCarriedText();
    std::string oneBitOff = carried;
    oneBitOff[100] ^= 0x01;  // a payload byte: the frames still tile
    // The last frame is 210 payload bytes plus 2 for its length, so cutting 212 leaves whole
    // frames only.
    std::string cut = carried.substr(0, carried.size() - 212);  // the last frame missing: still tiling
    struct {
        const char* why;
        const std::string& image;
        bool intact;
    } const cases[] = {
        {"the carried image", carried, true},
        {"one payload bit changed", oneBitOff, false},
        {"the last frame missing", cut, false},
    };
    for (const auto& c : cases) {
        const BYTE* pImage = reinterpret_cast<const BYTE*>(c.image.data());
        int nLen = static_cast<int>(c.image.size());
        // Tiling holds for all three images, so the differing results below can only come from the
        // digest.
        EXPECT_TRUE(ImageFramesTileExactly(pImage, nLen)) << c.why;
        EXPECT_EQ(ImageIsIntact(pImage, nLen, CarriedImageSha256()), c.intact) << c.why;
    }
    // The digest passed is the right one for zero bytes, so the comparison alone would accept this
    // image.
    EXPECT_FALSE(ImageIsIntact(nullptr, 0, Sha256Hex("", 0).c_str())) << "no image is never intact";
}

struct DecodeCase {
    const char* text;
    std::vector<BYTE> bytes;
};

TEST_F(FirmwareImage, DecodesPairsOfDigitsHighFirst)
{
    // Loading only decodes: these bytes form no valid frames and are returned all the same. Digits
    // may be of either case.
    const DecodeCase cases[] = {
        {"0A", {0x0A}},
        {"FF", {0xFF}},
        {"80", {0x80}},
        {"ff0a", {0xFF, 0x0A}},
        {"12345", {0x12, 0x34}},  // the lone fifth character belongs to no byte
        {"7", {}},
    };
    for (const DecodeCase& c : cases) {
        vplat::SetImageText(c.text);
        // The filler shows a write past the end. A case may have at most three bytes, or the last
        // check would read outside the array.
        BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int n = window->LoadFirmwareImage(out);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.text;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.text << ": wrote past the image";
    }
}

TEST_F(FirmwareImage, RefusesWhatItCannotDecodeWhole)
{
    struct {
        const char* why;
        std::string text;
    } const cases[] = {
        {"empty", ""},
        {"not hexadecimal", "0G"},
        {"one byte more than the buffer holds", std::string(2 * IMAGE_BUFFER_SIZE + 2, '0')},
    };
    for (const auto& c : cases) {
        vplat::SetImageText(c.text);
        EXPECT_EQ(window->LoadFirmwareImage(window->m_abImage), 0) << c.why;
    }
    vplat::RemoveImage();
    EXPECT_EQ(window->LoadFirmwareImage(window->m_abImage), 0) << "missing";
    EXPECT_EQ(window->LoadFirmwareImage(nullptr), 0) << "no destination";
}

TEST_F(FirmwareImage, FillsTheWholeBufferAndNoMore)
{
    vplat::SetImageText(std::string(2 * IMAGE_BUFFER_SIZE, 'F'));
    EXPECT_EQ(window->LoadFirmwareImage(window->m_abImage), IMAGE_BUFFER_SIZE);
    EXPECT_EQ(window->m_abImage[IMAGE_BUFFER_SIZE - 1], 0xFF);
}

TEST(ImageFrames, TileOnlyWhenTheLastFrameEndsAtTheEnd)
{
    // In the second case the first frame ends at 0 + 1 + 2 = 3 and the empty one at 3 + 2 = 5, the
    // size of the image. An empty image does not tile, though no frame in it is wrong.
    struct {
        std::vector<BYTE> image;
        bool tiles;
    } const cases[] = {
        {{0x00, 0x00}, true},
        {{0x00, 0x01, 0xAA, 0x00, 0x00}, true},
        {{0x00, 0x02, 0xAA}, false},        // the frame runs past the image
        {{0x00, 0x00, 0x00}, false},        // a lone byte behind the last frame
        {{0x80, 0x00, 0x00, 0x00}, false},  // the length is unsigned: 32,768, far past the end
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFramesTileExactly(c.image.data(), static_cast<int>(c.image.size())), c.tiles);
}

}  // namespace
