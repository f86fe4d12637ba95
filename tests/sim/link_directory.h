// link_directory.h: a directory of its own for zr614-sim's link, for tests that run it.
#ifndef ZR614_TESTS_LINK_DIRECTORY_H
#define ZR614_TESTS_LINK_DIRECTORY_H

#include <cstdlib>
#include <string>
#include <unistd.h>

// Made empty under /tmp; removed at the end with the link in it.
class CLinkDirectory {
public:
    CLinkDirectory()
    {
        char achDir[] = "/tmp/zr614-link-XXXXXX";
        if (mkdtemp(achDir))
            m_strDir = achDir;
    }
    ~CLinkDirectory()
    {
        unlink(Link().c_str());
        rmdir(m_strDir.c_str());
    }
    CLinkDirectory(const CLinkDirectory&) = delete;
    CLinkDirectory& operator=(const CLinkDirectory&) = delete;

    std::string Link() const { return m_strDir + "/zr614"; }

private:
    std::string m_strDir;
};

#endif
