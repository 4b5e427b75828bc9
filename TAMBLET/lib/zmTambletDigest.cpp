/*
 * Keeps one unit's digest behind a mutex, so a worker's Store and the owner's IsReady or Read
 * never see a half-copied array. The flag is set in the same locked step as the copy, so a reader
 * that saw it ready gets all 16 bytes.
 */
#include "zmTambletDigest.h"

#include <cstring>

void zmTambletDigest::Store(const uint8_t* digest)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::memcpy(digest_, digest, kTambletDigestSize);
    ready_ = true;
}

bool zmTambletDigest::IsReady() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return ready_;
}

void zmTambletDigest::Read(uint8_t* out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::memcpy(out, digest_, kTambletDigestSize);
}

namespace tamblet {

std::wstring DigestToHexString(const uint8_t* digest)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(kTambletDigestSize * 2);
    for (size_t i = 0; i < kTambletDigestSize; ++i) {
        // High nibble first: byte 0xA3 gives 'a' then '3'.
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace tamblet
