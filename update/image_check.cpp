// image_check.cpp: whether a decoded image is the whole carried image, before any port is touched.
#include "update_engine.h"

#include "sha256.h"

bool ImageFramesTileExactly(const BYTE* pImage, int nLen)
{
    if (!pImage || nLen <= 0)
        return false;
    long long offset = 0;
    while (offset + 2 <= nLen) {
        offset += 2 + (pImage[offset] << 8 | pImage[offset + 1]);
        if (offset == nLen)
            return true;
    }
    return false;
}

bool ImageIsIntact(const BYTE* pImage, int nLen, const CString& strSha256)
{
    // A digit changed in the text can keep the frames tiling; only the digest sees it.
    return ImageFramesTileExactly(pImage, nLen) &&
           strSha256 == Sha256Hex(pImage, static_cast<std::size_t>(nLen)).c_str();
}

bool CUpdateEngine::LoadIntactImage(int* pnLen)
{
    *pnLen = LoadFirmwareImage(m_abImage);
    return ImageIsIntact(m_abImage, *pnLen, m_strImageSha256);
}
