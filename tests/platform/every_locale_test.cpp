// Drive letters, object names and registry keys ignore case by ASCII rules in every locale: under
// Turkish rules the C library maps 'i' to a dotted capital I and leaves 'I' as it is when lowered.
#include "../support/LocaleScope.h"

#include <zmplatform/drives.h>
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>
#include <zmplatform/winternl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char kMachine[] = R"({
  "volumes": [
    { "letter": "C", "type": "fixed", "disks": [0], "guid": "{00000000-0000-4000-8000-00000000000c}" },
    { "letter": "I", "type": "fixed", "disks": [1], "guid": "{00000000-0000-4000-8000-000000000049}" }
  ],
  "disks": [ { "number": 0, "busType": 11 }, { "number": 1, "busType": 7 } ],
  "ntNamespace": { "partitionOrder": ["i"], "unreadableVolumeLinks": ["i"] },
  "registry": { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail": "Mailer" }
})";

// Binds the ntdll.dll entry points afresh on each call, opens the path as a directory with
// OBJ_CASE_INSENSITIVE, and returns the open status; the handle is closed only when the open
// succeeded, and the module is released before returning.
NTSTATUS openDirectory(const wchar_t* path)
{
    HMODULE module = LoadLibraryW(L"ntdll.dll");
    EXPECT_NE(module, nullptr);
    auto initString = reinterpret_cast<PFN_RtlInitUnicodeString>(GetProcAddress(module, "RtlInitUnicodeString"));
    auto open = reinterpret_cast<PFN_NtOpenDirectoryObject>(GetProcAddress(module, "NtOpenDirectoryObject"));
    auto close = reinterpret_cast<PFN_NtClose>(GetProcAddress(module, "NtClose"));
    UNICODE_STRING name;
    initString(&name, path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE handle = nullptr;
    const NTSTATUS status = open(&handle, DIRECTORY_QUERY, &attributes);
    if (status == STATUS_SUCCESS)
        close(handle);
    FreeLibrary(module);
    return status;
}

TEST(EveryLocale, CaseIsIgnoredByAsciiRules)
{
    for (const char* locale : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        const LocaleScope scope(locale);
        // A false active flag means the C library could not set this locale, so the checks below
        // would prove nothing for it.
        ASSERT_TRUE(scope.active) << "missing locale; LOCPATH must name the build's locales folder";
        // Read in the locale, as a program that has set it reads the file.
        ASSERT_EQ(zmsim::loadMachineText(kMachine), "");

        // Harddisk1 exists because disk number 1 is described; both spellings differ from it only
        // in case.
        EXPECT_EQ(openDirectory(L"\\DEVICE\\HARDDISK1"), STATUS_SUCCESS) << "the machine names it Harddisk1";
        EXPECT_EQ(openDirectory(L"\\device\\harddisk1"), STATUS_SUCCESS);

        WCHAR name[64] = {};
        // "i:\\" must find the volume described with letter "I" and return its guid.
        EXPECT_TRUE(GetVolumeNameForVolumeMountPointW(L"i:\\", name, 64));
        EXPECT_EQ(std::wstring(name), L"\\\\?\\Volume{00000000-0000-4000-8000-000000000049}\\");

        WCHAR target[64] = {};
        EXPECT_NE(QueryDosDeviceW(L"i:", target, 64), 0u);
        EXPECT_EQ(std::wstring(target), L"\\Device\\HarddiskVolume2");
        EXPECT_EQ(zmplatform::hostPath("i:\\report.txt", false), zmplatform::hostPath("I:\\report.txt", false));
        // Guards the comparison above: two empty results from failed lookups would also compare
        // equal.
        EXPECT_NE(zmplatform::hostPath("i:\\report.txt", false), "");

        // The key is stored in upper case; both an all-lower and an all-upper spelling must reach
        // its default value.
        EXPECT_EQ(zmplatform::registryDefaultValue("hkey_local_machine\\software\\clients\\mail"), "Mailer");
        EXPECT_EQ(zmplatform::registryDefaultValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\CLIENTS\\MAIL"), "Mailer");
    }
}

}  // namespace
