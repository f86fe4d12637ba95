// inventory_fixture.h: the fixture of the Windows listing tests: a fresh scripted machine and the checks that nothing stays taken.
#ifndef PELMORA_TEST_INVENTORY_FIXTURE_H
#define PELMORA_TEST_INVENTORY_FIXTURE_H

#include "port_enumerator.h"
#include "port_records.h"
#include "virtual_inventory.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

class Inventory : public ::testing::Test {
protected:
    void SetUp() override
    {
        vplat::Reset();
        vplat::ResetInventory();
        ports.RemoveAll();
    }

    // Every device set, key and handle that the enumeration took is released, and none was used
    // after its release.
    static void ExpectNothingLeftOpen()
    {
        EXPECT_EQ(vplat::OpenDeviceSets(), 0);
        EXPECT_EQ(vplat::OpenRegistryKeys(), 0);
        EXPECT_EQ(vplat::OpenHandles(), 0);
        EXPECT_EQ(vplat::InvalidHandleUses(), 0);
    }

    // The text of the CString that run throws, or "(none)".
    static std::string FailureOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const CString& strFailure) {
            return static_cast<const char*>(strFailure);
        }
        return "(none)";
    }

    static void UseWindows98() { vplat::SetWindowsVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS); }
    static void UseWindowsNt4() { vplat::SetWindowsVersion(4, 0, VER_PLATFORM_WIN32_NT); }

    // An interface with both names, so that it is listed.
    static void AddNamedInterface(const std::string& strPath, const std::string& strFriendly,
                                  const std::string& strDescription = "Serial device")
    {
        vplat::ComPortInterface iface;
        iface.strDevicePath = strPath;
        iface.friendlyName = strFriendly;
        iface.deviceDesc = strDescription;
        vplat::AddComPortInterface(iface);
    }

    CPortEnumerator enumerator;
    CPortInfoArray ports;
};

#endif
