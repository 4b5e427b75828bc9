#include <zmplatform/windows.h>

namespace {
// One address stands for every named mutex: the handle only has to exist, nobody waits on it.
char namedMutexObject;
}

extern "C" HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL, LPCWSTR)
{
    SetLastError(ERROR_SUCCESS);
    return &namedMutexObject;
}
