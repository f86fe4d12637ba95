// scratch_directory.cpp: making and removing a test's scratch directory.
#include "scratch_directory.h"

#include <filesystem>
#include <stdlib.h>
#include <system_error>

// Ties a directory made by mkdtemp to the object's lifetime, an empty path meaning there is
// nothing to remove.
ScratchDirectory::ScratchDirectory(const char* pszPurpose)
{
    std::string strTemplate = std::string("/tmp/pelmora-") + pszPurpose + "-XXXXXX";
    if (mkdtemp(&strTemplate[0]))
        m_strPath = strTemplate;
}

ScratchDirectory::~ScratchDirectory()
{
    // Without it, remove_all could throw out of the destructor.
    std::error_code error;
    if (!m_strPath.empty())
        std::filesystem::remove_all(m_strPath, error);
}
