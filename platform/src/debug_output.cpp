/*
 * Implements OutputDebugStringA and OutputDebugStringW by sending each message to one process-wide
 * sink. The sink writes to stderr or to a file named by DREVIK_DEBUG_OUTPUT, and between
 * startDebugCapture and takeDebugCapture it also keeps a copy in memory. Wide text is converted to
 * UTF-8 first. The sink's mutex keeps messages from several threads whole and in order.
 */
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct DebugSink {
    std::mutex mutex;
    FILE* file = nullptr;  // stderr, a file of DREVIK_DEBUG_OUTPUT, or none
    bool capturing = false;
    std::vector<std::string> captured;

    DebugSink()
    {
        const char* target = std::getenv("DREVIK_DEBUG_OUTPUT");
        if (!target || !*target)
            return;
        if (std::string(target) == "stderr") {
            file = stderr;
            return;
        }
        file = std::fopen(target, "a");
        if (!file)
            std::fprintf(stderr, "DREVIK_DEBUG_OUTPUT: cannot open '%s' for writing\n", target);
    }
};

DebugSink& sink()
{
    static DebugSink* s = new DebugSink;  // outlives every exit handler that may still write
    return *s;
}

void emit(const std::string& text)
{
    DebugSink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capturing)
        s.captured.push_back(text);
    if (s.file) {
        std::fputs(text.c_str(), s.file);
        // Each message ends in exactly one newline in the file, while the captured copy keeps the
        // text as given.
        if (text.empty() || text.back() != '\n')
            std::fputc('\n', s.file);
        std::fflush(s.file);
    }
}

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void OutputDebugStringA(LPCSTR text)
{
    emit(text ? text : "");
}

void OutputDebugStringW(LPCWSTR text)
{
    std::string utf8;
    // A null pointer gives an empty message. For example, U+00E9 becomes the two bytes 0xC3 0xA9.
    for (const WCHAR* p = text; p && *p; ++p)
        appendUtf8(utf8, static_cast<uint32_t>(*p) > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(*p));
    emit(utf8);
}

namespace zmsim {

void startDebugCapture()
{
    DebugSink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = true;
    s.captured.clear();
}

std::vector<std::string> takeDebugCapture()
{
    DebugSink& s = sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = false;
    // Moving out leaves captured unspecified, but startDebugCapture clears it before the next
    // capture.
    return std::move(s.captured);
}

}  // namespace zmsim
