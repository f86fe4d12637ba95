// image_resource.cpp: the module resources of a program without any (POSIX, the web page): the carried image text.
#include "firmware_text.h"
#include "last_error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace platform_common;

namespace {

const WORD IMAGE_RESOURCE_ID = 143;
const char IMAGE_RESOURCE_TYPE[] = "FILE";
const DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The one resource. Its address serves as the handle of both its information and its data.
const char g_chImageResource = 0;

HRSRC ImageResource()
{
    return const_cast<char*>(&g_chImageResource);
}

// A resource name or type below 0x10000 is a number (MAKEINTRESOURCE), not a string to be read.
bool IsNumber(LPCSTR lpNameOrType)
{
    return reinterpret_cast<uintptr_t>(lpNameOrType) <= 0xFFFFu;
}

}  // namespace

HRSRC FindResourceA(HMODULE, LPCSTR lpName, LPCSTR lpType)
{
    if (lpName == MAKEINTRESOURCEA(IMAGE_RESOURCE_ID) && !IsNumber(lpType) &&
        std::strcmp(lpType, IMAGE_RESOURCE_TYPE) == 0)
        return ImageResource();
    Fail(ERROR_RESOURCE_NAME_NOT_FOUND, ENOENT);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo)
{
    if (hResInfo == ImageResource())
        return ImageResource();
    Fail(ERROR_INVALID_HANDLE, EINVAL);
    return nullptr;
}

LPVOID LockResource(HGLOBAL hResData)
{
    return hResData == ImageResource() ? const_cast<char*>(g_achFirmwareText) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo)
{
    if (hResInfo == ImageResource())
        return static_cast<DWORD>(g_nFirmwareTextSize);
    Fail(ERROR_INVALID_HANDLE, EINVAL);
    return 0;
}
