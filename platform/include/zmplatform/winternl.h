// The NT native calls that reach the object namespace (\Device, \??), declared
// from scratch with the 64-bit layout. The six entry points are not linked by name: a caller binds
// them at run time with LoadLibraryW("ntdll.dll") and GetProcAddress, using the pointer types below.
#pragma once

#include <zmplatform/windows.h>

typedef LONG NTSTATUS;
typedef DWORD ACCESS_MASK;
typedef HANDLE* PHANDLE;
typedef ULONG* PULONG;
typedef const WCHAR* PCWSTR;
typedef WCHAR* PWSTR;

#define NT_SUCCESS(status) (static_cast<NTSTATUS>(status) >= 0)

#define STATUS_SUCCESS static_cast<NTSTATUS>(0x00000000)
#define STATUS_MORE_ENTRIES static_cast<NTSTATUS>(0x00000105)
#define STATUS_NO_MORE_ENTRIES static_cast<NTSTATUS>(0x8000001A)
#define STATUS_INVALID_HANDLE static_cast<NTSTATUS>(0xC0000008)
#define STATUS_INVALID_PARAMETER static_cast<NTSTATUS>(0xC000000D)
#define STATUS_ACCESS_DENIED static_cast<NTSTATUS>(0xC0000022)
#define STATUS_BUFFER_TOO_SMALL static_cast<NTSTATUS>(0xC0000023)
#define STATUS_OBJECT_TYPE_MISMATCH static_cast<NTSTATUS>(0xC0000024)
#define STATUS_OBJECT_NAME_INVALID static_cast<NTSTATUS>(0xC0000033)
#define STATUS_OBJECT_NAME_NOT_FOUND static_cast<NTSTATUS>(0xC0000034)

#define DIRECTORY_QUERY 0x0001u
#define DIRECTORY_TRAVERSE 0x0002u
#define SYMBOLIC_LINK_QUERY 0x0001u
#define READ_CONTROL 0x00020000u

#define OBJ_CASE_INSENSITIVE 0x00000040u

/// A counted wide string; Length and MaximumLength are in bytes (characters times sizeof(WCHAR)).
struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
typedef UNICODE_STRING* PUNICODE_STRING;
static_assert(sizeof(UNICODE_STRING) == 16, "UNICODE_STRING is 16 bytes");
static_assert(offsetof(UNICODE_STRING, Buffer) == 8, "Buffer at 8");

struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
typedef OBJECT_ATTRIBUTES* POBJECT_ATTRIBUTES;
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48, "OBJECT_ATTRIBUTES is 48 bytes");
static_assert(offsetof(OBJECT_ATTRIBUTES, ObjectName) == 16, "ObjectName at 16");
static_assert(offsetof(OBJECT_ATTRIBUTES, Attributes) == 24, "Attributes at 24");

inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags,
                                       HANDLE root, PVOID securityDescriptor)
{
    attributes->Length = sizeof(OBJECT_ATTRIBUTES);
    attributes->RootDirectory = root;
    attributes->ObjectName = name;
    attributes->Attributes = flags;
    attributes->SecurityDescriptor = securityDescriptor;
    attributes->SecurityQualityOfService = nullptr;
}

/// One entry of a directory query: the entry's name and the name of its object type.
struct OBJECT_DIRECTORY_INFORMATION {
    UNICODE_STRING Name;
    UNICODE_STRING TypeName;
};
static_assert(sizeof(OBJECT_DIRECTORY_INFORMATION) == 32, "OBJECT_DIRECTORY_INFORMATION is 32 bytes");

// Signatures of the entry points that GetProcAddress hands out for ntdll.dll.
typedef void (*PFN_RtlInitUnicodeString)(PUNICODE_STRING destination, PCWSTR source);
typedef NTSTATUS (*PFN_NtOpenDirectoryObject)(PHANDLE directory, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
typedef NTSTATUS (*PFN_NtQueryDirectoryObject)(HANDLE directory, PVOID buffer, ULONG length,
                                               BOOLEAN returnSingleEntry, BOOLEAN restartScan, PULONG context,
                                               PULONG returnLength);
typedef NTSTATUS (*PFN_NtOpenSymbolicLinkObject)(PHANDLE link, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
typedef NTSTATUS (*PFN_NtQuerySymbolicLinkObject)(HANDLE link, PUNICODE_STRING target, PULONG returnedLength);
typedef NTSTATUS (*PFN_NtClose)(HANDLE handle);
