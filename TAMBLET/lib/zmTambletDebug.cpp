#include "zmTambletDebug.h"

#include <zmplatform/windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace tamblet {

namespace {

// One set per character width; zeroed at load and kept for the life of the library. The counters
// are unguarded: the library formats only on its callers' thread.
wchar_t wideBuffers[8][kLogBufferChars];
unsigned wideCounter = 0;
char narrowBuffers[8][kLogBufferChars];
unsigned narrowCounter = 0;

const wchar_t* widePrefix(int level)
{
    switch (level) {
    case LOG_FATAL:
        return L"[TAMBLET] FATAL: ";
    case LOG_ERROR:
        return L"[TAMBLET] ERROR: ";
    case LOG_WARNING:
        return L"[TAMBLET] WARNING: ";
    case LOG_INFO:
        return L"[TAMBLET] INFO: ";
    case LOG_TRACE:
        return L"[TAMBLET] TRACE: ";
    default:
        return L"";
    }
}

const char* narrowPrefix(int level)
{
    switch (level) {
    case LOG_FATAL:
        return "[TAMBLET] FATAL: ";
    case LOG_ERROR:
        return "[TAMBLET] ERROR: ";
    case LOG_WARNING:
        return "[TAMBLET] WARNING: ";
    case LOG_INFO:
        return "[TAMBLET] INFO: ";
    case LOG_TRACE:
        return "[TAMBLET] TRACE: ";
    default:
        return "";
    }
}

/// At most 510 characters; glibc leaves a cut wide text unterminated and may stop part-way on a bad
/// conversion, so the buffer is cleared first and its last two characters are never written.
void formatWide(wchar_t* buffer, const wchar_t* format, va_list args)
{
    std::wmemset(buffer, L'\0', kLogBufferChars);
    std::vswprintf(buffer, kLogBufferChars - 1, format, args);
    buffer[kLogBufferChars - 2] = L'\0';
}

}  // namespace

void LogMessage(int level, const wchar_t* text)
{
    OutputDebugStringW(FormatLogText(L"%ls%ls\n", widePrefix(level), text ? text : L""));
}

void LogMessageA(int level, const char* text)
{
    OutputDebugStringA(FormatLogTextA("%s%s\n", narrowPrefix(level), text ? text : ""));
}

const wchar_t* FormatLogText(const wchar_t* format, ...)
{
    wideCounter = (wideCounter + 1) % 8;
    wchar_t* buffer = wideBuffers[wideCounter];
    va_list args;
    va_start(args, format);
    formatWide(buffer, format, args);
    va_end(args);
    return buffer;
}

const char* FormatLogTextA(const char* format, ...)
{
    narrowCounter = (narrowCounter + 1) % 8;
    char* buffer = narrowBuffers[narrowCounter];
    va_list args;
    va_start(args, format);
    // At most 511 bytes of text: the terminator lands at most on the last byte, which is zero anyway.
    std::vsnprintf(buffer, kLogBufferChars, format, args);
    va_end(args);
    return buffer;
}

void TraceLine(const wchar_t* format, ...)
{
    wchar_t buffer[kLogBufferChars];
    va_list args;
    va_start(args, format);
    formatWide(buffer, format, args);
    va_end(args);
    OutputDebugStringW(buffer);
}

void zmTambletLog(int level, const wchar_t* text)
{
    LogMessage(level, text);
}

void zmTambletLogA(int level, const char* text)
{
    LogMessageA(level, text);
}

void LogAssertFailed(const wchar_t* condition, const wchar_t* file, int line)
{
    zmTambletLog(LOG_ERROR, FormatLogText(L"ASSERT FAILED: %ls\nFILE: %ls\nLINE: %d", condition, file, line));
}

}  // namespace tamblet
