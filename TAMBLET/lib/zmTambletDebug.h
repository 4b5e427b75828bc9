// Debug output of the write-blocker classes: one line per event on the platform's debugger output
// stream, with a level prefix. Nothing here allocates: texts are formatted into static rotating
// buffers or a stack buffer.
#pragma once

#include <cstddef>

namespace tamblet {

/// `LogLevel`: any other value writes its line without a prefix.
enum LogLevel : int {
    LOG_FATAL = 0,
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFO = 3,
    LOG_TRACE = 4,
};

/// Characters of one formatting buffer, wide and narrow alike.
constexpr size_t kLogBufferChars = 512;

/// Writes "<prefix><text>\n" to the debugger output stream as a wide string.
void LogMessage(int level, const wchar_t* text);
/// The narrow twin of LogMessage.
void LogMessageA(int level, const char* text);

/// Formats into the next of eight rotating wide buffers (at most 510 characters; glibc wide formats
/// take %ls for wide strings) and returns it; valid until seven further calls.
const wchar_t* FormatLogText(const wchar_t* format, ...);
/// The narrow twin of FormatLogText (at most 511 bytes of text).
const char* FormatLogTextA(const char* format, ...);

/// Formats into a stack buffer and writes the result unchanged: no prefix, no added line end.
void TraceLine(const wchar_t* format, ...);

/// The entries that callers use; each only forwards to its Log function.
void zmTambletLog(int level, const wchar_t* text);
void zmTambletLogA(int level, const char* text);

/// Writes the ERROR line "ASSERT FAILED: <condition>\nFILE: <path>\nLINE: <line>".
void LogAssertFailed(const wchar_t* condition, const wchar_t* file, int line);

}  // namespace tamblet

#define ZM_TAMBLET_WIDEN2(text) L##text
#define ZM_TAMBLET_WIDEN(text) ZM_TAMBLET_WIDEN2(text)

/// True when `condition` holds; otherwise writes the assertion line and gives false.
#define ZM_TAMBLET_CHECK(condition)                                                                    \
    ((condition) ? true                                                                                \
                 : (::tamblet::LogAssertFailed(L"" #condition, ZM_TAMBLET_WIDEN(__FILE__), __LINE__), false))
