// scratch_directory.h: ScratchDirectory, a directory of a test's own under /tmp, removed with everything in it.
#ifndef PELMORA_E2E_SCRATCH_DIRECTORY_H
#define PELMORA_E2E_SCRATCH_DIRECTORY_H

#include <string>

class ScratchDirectory {
public:
    // pszPurpose names it: /tmp/pelmora-<purpose>-XXXXXX. Path() is empty when it could not be made.
    explicit ScratchDirectory(const char* pszPurpose);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

#endif
