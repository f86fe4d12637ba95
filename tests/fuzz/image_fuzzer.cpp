// image_fuzzer.cpp: fuzz target: the decoding of the image text (any text, any length, beyond the
// buffer included) and the test that an image's frames tile it.
//
// Input: a mode byte (bit 0: the text is the rest of the input repeated to a length of up to
// 2^21 + 65535 characters, given by the next three bytes; bit 1: no resource at all; bit 2: the
// text is the carried one, edited by the rest of the input in groups of four bytes, a position of
// three bytes and the character put there), then the text. The rest of the input is also taken
// as an image of its own for the frame test. Every decoded image is checked against the carried
// image's digest: intact exactly when its bytes are the carried image's, so that a changed digit
// is refused even where the frames still tile.
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace fuzz;

namespace {

const BYTE MODE_REPEAT = 0x01;
const BYTE MODE_NO_RESOURCE = 0x02;
const BYTE MODE_EDIT_CARRIED = 0x04;
const size_t EDIT_SIZE = 4;
const size_t LONGEST_TEXT = 2 * static_cast<size_t>(IMAGE_BUFFER_SIZE);
const BYTE UNTOUCHED = 0xA5;

std::string Repeated(const std::string& strPattern, size_t nLength)
{
    if (strPattern.empty())
        return std::string(nLength, '0');
    std::string strText;
    strText.reserve(nLength);
    while (strText.size() < nLength)
        strText.append(strPattern, 0, std::min(strPattern.size(), nLength - strText.size()));
    return strText;
}

std::string EditedCarriedText(const std::string& strEdits)
{
    std::string strText = CarriedImageText();
    for (size_t i = 0; i + EDIT_SIZE <= strEdits.size(); i += EDIT_SIZE) {
        size_t nAt = (static_cast<size_t>(static_cast<BYTE>(strEdits[i])) << 16 |
                      static_cast<size_t>(static_cast<BYTE>(strEdits[i + 1])) << 8 | static_cast<BYTE>(strEdits[i + 2])) %
                     strText.size();
        strText[nAt] = strEdits[i + 3];
    }
    return strText;
}

// The frame test reads only the nLen bytes it is given: they stand in a buffer of exactly that size.
void CheckTiling(const std::vector<uint8_t>& image)
{
    std::unique_ptr<BYTE[]> pExact(new BYTE[image.size() + (image.empty() ? 1 : 0)]);
    std::copy(image.begin(), image.end(), pExact.get());
    bool bTiles = ImageFramesTileExactly(pExact.get(), static_cast<int>(image.size()));
    Require(bTiles == !FrameOffsets(image).empty(), "ImageFramesTileExactly agrees with a walk of the length fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    InputReader in(pData, nSize);
    BYTE byMode = in.Byte();
    std::string strText;
    if (byMode & MODE_EDIT_CARRIED) {
        strText = EditedCarriedText(in.Rest());
    } else if (byMode & MODE_REPEAT) {
        size_t nLength = static_cast<size_t>(in.Byte() & 0x1F) << 16 | in.Word();
        strText = Repeated(in.Rest(), nLength);
    } else {
        strText = in.Rest();
    }

    vplat::Reset();
    if (byMode & MODE_NO_RESOURCE)
        vplat::RemoveImage();
    else
        vplat::SetImageText(strText);

    auto pWindow = std::make_unique<FakeWindow>();
    Require(pWindow->LoadFirmwareImage(nullptr) == 0, "a null destination gives 0");

    // The destination is exactly as large as the window's buffer, so that a write past it shows.
    std::unique_ptr<BYTE[]> pDest(new BYTE[IMAGE_BUFFER_SIZE]);
    std::memset(pDest.get(), UNTOUCHED, IMAGE_BUFFER_SIZE);
    int nLen = pWindow->LoadFirmwareImage(pDest.get());

    std::vector<uint8_t> expected;
    bool bHex = DecodeHex(strText, expected);
    if (byMode & MODE_NO_RESOURCE || strText.empty()) {
        Require(nLen == 0, "a missing or empty resource gives 0");
    } else if (strText.size() > LONGEST_TEXT) {
        Require(nLen == 0, "a text beyond the buffer is refused");
    } else if (bHex) {
        Require(nLen == static_cast<int>(strText.size() / 2), "a hexadecimal text gives half as many bytes");
        Require(std::equal(expected.begin(), expected.end(), pDest.get()), "each pair of digits gives its byte");
    } else {
        Require(nLen == 0 || nLen == static_cast<int>(strText.size() / 2), "a damaged text gives 0 or the whole length");
    }
    if (nLen > 0) {
        const BYTE* pBehind = pDest.get() + nLen;
        const BYTE* pEnd = pDest.get() + IMAGE_BUFFER_SIZE;
        Require(std::all_of(pBehind, pEnd, [](BYTE by) { return by == UNTOUCHED; }), "nothing is written behind the image");
    }

    std::vector<uint8_t> decoded(pDest.get(), pDest.get() + (nLen > 0 ? nLen : 0));
    CheckTiling(decoded);
    std::vector<uint8_t> carried;
    DecodeHex(CarriedImageText(), carried);
    Require(ImageIsIntact(pDest.get(), nLen, CarriedImageSha256()) == (nLen > 0 && decoded == carried),
            "an image is intact exactly when it is the carried one");
    std::string raw = byMode & MODE_REPEAT ? std::string() : strText;
    CheckTiling(std::vector<uint8_t>(raw.begin(), raw.end()));
    Require(!ImageFramesTileExactly(nullptr, nLen), "no image at all does not tile");
    return 0;
}
