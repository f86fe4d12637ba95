// port_naming_posix.cpp: ports named by device path, on Linux and macOS.
#include "port_naming.h"

#include "last_error_text.h"
#include "port_diagnosis.h"
#include "port_enumerator.h"

#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The end-to-end tests point the program at a fake sysfs tree of their own.
const char* SysfsRoot()
{
    const char* pszRoot = std::getenv("PELMORA_SYSFS_ROOT");
    return pszRoot && *pszRoot ? pszRoot : SYSFS_ROOT;
}

// The group to join is named where the device opens to a group of its own; otherwise the usual ones.
CString PermissionHint(const CString& strName)
{
    struct stat status;
    struct group groupEntry;
    struct group* pGroup = nullptr;
    // The reentrant form: several updates may fail to open their ports at once.
    std::vector<char> achGroupText(16384);
    const mode_t GROUP_READ_WRITE = S_IRGRP | S_IWGRP;
    bool bGroupDevice = stat(strName, &status) == 0 && status.st_gid != 0 &&
                        (status.st_mode & GROUP_READ_WRITE) == GROUP_READ_WRITE;
    if (bGroupDevice && getgrgid_r(status.st_gid, &groupEntry, achGroupText.data(), achGroupText.size(), &pGroup) != 0)
        pGroup = nullptr;
    if (!pGroup) {
        return "Serial devices belong to the group dialout on Debian and Ubuntu, uucp on Arch: add "
               "yourself to it (sudo usermod -aG dialout $USER) and log in again.";
    }
    CString strHint;
    strHint.Format("%s belongs to the group %s: add yourself to it (sudo usermod -aG %s $USER) and log in again.",
                   static_cast<const char*>(strName), pGroup->gr_name, pGroup->gr_name);
    return strHint;
}

}  // namespace

bool ParsePortArgument(const std::string& strArgument, SPortChoice* pChoice, std::string*)
{
    pChoice->dwNumber = 0;
    pChoice->strName = strArgument.c_str();
    return true;
}

bool SamePort(const CString& strFirst, const CString& strSecond)
{
    // Looked at, never opened: an open would raise the lines of a port that another program holds.
    struct stat first;
    struct stat second;
    if (stat(strFirst, &first) != 0 || stat(strSecond, &second) != 0)
        return strFirst == strSecond;
    if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode))
        return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void ListMachinePorts(CPortInfoArray& ports)
{
    CPortEnumerator enumerator;
    enumerator.ListSerialPorts(ports, FALSE, SysfsRoot());
}

SPortChoice ChoiceOfListedPort(const SPortInfo& port)
{
    SPortChoice choice;
    choice.strName = port.m_strDevicePath;
    return choice;
}

bool FindInstrumentPort(SPortChoice* pChoice, CString* pstrFailure)
{
    CPortEnumerator enumerator;
    CString strPath = enumerator.FindDevicePath(pstrFailure, SysfsRoot());
    if (strPath.IsEmpty())
        return false;
    pChoice->dwNumber = 0;
    pChoice->strName = strPath;
    return true;
}

CString OpenFailureText(const CString& strName)
{
    // Read first: whatever runs next may change the system's last error.
    bool bPermission = LastFailureWasPermission();
    bool bHeld = GetLastError() == ERROR_SHARING_VIOLATION;
    bool bUnplugged = PortWentAwayAsOpened(static_cast<const char*>(strName));
    // One reason, and what to do about it.
    CString strText = CString("Error: ") + OpenFailureReason(static_cast<const char*>(strName)).c_str() + "\r\n";
    if (bPermission)
        return strText + PermissionHint(strName);
    if (bHeld)
        return strText + "Close that program, or give another port with --port.";
    if (bUnplugged)
        return strText + "Plug the instrument in again; with --wait pelmora-cli takes it again once it is back.";
    return strText + "See the serial ports with --list, and give the instrument's with --port.";
}

CString ListedPortName(const CString& strDevicePath, const CString&)
{
    return strDevicePath;
}
