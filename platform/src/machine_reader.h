// The strict reader of machine descriptions: every key asked for by type, every other key an error.
#pragma once

#include "machine.h"

#include <zmplatform/ascii.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace zmsim {

using nlohmann::json;

/// Raised inside the reader only; turned into the one-line error text at the top.
struct MachineFault {
    // The dotted key path where the fault was found, such as "disks" or a path built by itemPath;
    // "(top level)" when the whole description is not an object.
    std::string path;
    std::string problem;
};

// Declared noreturn so a reader can end a branch with it and still leave its non-void function
// without a return value; the throw is caught at the top and turned into the one-line error.
[[noreturn]] inline void fail(const std::string& path, const std::string& problem)
{
    throw MachineFault{path, problem};
}

// The library's own name for the JSON kind, such as "string", "number" or "null", used in every
// "expected ..., found ..." message.
inline const char* typeName(const json& value)
{
    return value.type_name();
}

/// Walks one JSON object, handing out its keys by type and refusing any key nobody asked for.
class ObjectReader {
public:
    // Refuses a non-object at once, so every method below can treat object_ as an object. The
    // reader keeps a reference, so the JSON value must outlive it.
    ObjectReader(const json& object, std::string path) : object_(object), path_(std::move(path))
    {
        if (!object_.is_object())
            fail(path_.empty() ? "(top level)" : path_,
                 std::string("expected an object, found ") + typeName(object_));
    }

    // For example path "disks" and key "geometry" give "disks.geometry"; at the top level the path
    // is empty and the key stands alone.
    std::string keyPath(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    // A key counts as asked for as soon as any reader looks it up, found or not, which is what
    // finish() checks against.
    const json* find(const std::string& key)
    {
        seen_.insert(key);
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // Only presence is checked here; the caller must still check the value's type.
    const json& require(const std::string& key)
    {
        const json* value = find(key);
        if (!value)
            fail(keyPath(key), "required key is missing");
        return *value;
    }

    // Absent gives nullopt so the caller keeps its default; present but of another type is a
    // fault, never a silent default.
    std::optional<std::string> string(const std::string& key)
    {
        const json* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(keyPath(key), std::string("expected a string, found ") + typeName(*value));
        return value->get<std::string>();
    }

    std::optional<bool> boolean(const std::string& key)
    {
        const json* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean())
            fail(keyPath(key), std::string("expected true or false, found ") + typeName(*value));
        return value->get<bool>();
    }

    // Both bounds are inclusive; see checkedInteger for how the value is checked.
    std::optional<int64_t> integer(const std::string& key, int64_t low, int64_t high)
    {
        const json* value = find(key);
        if (!value)
            return std::nullopt;
        return checkedInteger(*value, keyPath(key), low, high);
    }

    // Requires exactly `bytes` bytes; readVariableHex is the form that accepts shorter texts.
    std::optional<Bytes> hex(const std::string& key, size_t bytes)
    {
        const json* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(keyPath(key), std::string("expected a hex string, found ") + typeName(*value));
        return parseHex(value->get<std::string>(), bytes, keyPath(key));
    }

    /// The array under `key`, or null when the key is absent.
    const json* array(const std::string& key)
    {
        // A present non-array is a fault, but an absent key yields null, which the caller must
        // test before use.
        const json* list = find(key);
        if (list && !list->is_array())
            fail(keyPath(key), std::string("expected an array, found ") + typeName(*list));
        return list;
    }

    /// The path of item `i` of the array under `key`.
    std::string itemPath(const std::string& key, size_t i) const { return keyPath(key) + "[" + std::to_string(i) + "]"; }

    /// Fails on the first key that no reader asked for.
    void finish() const
    {
        // Keys are visited in the object's own iteration order, and the first one never looked up
        // stops the read.
        for (auto it = object_.begin(); it != object_.end(); ++it) {
            if (!seen_.count(it.key()))
                fail(keyPath(it.key()), "unknown key");
        }
    }

    // A float such as 3.0 fails the first check even though its value is whole. Non-negative JSON
    // numbers are held as unsigned, so those above INT64_MAX are refused before the cast instead
    // of wrapping to negative. With low 0 and high 10, the value 11 gives "value 11 outside
    // 0..10".
    static int64_t checkedInteger(const json& value, const std::string& path, int64_t low, int64_t high)
    {
        if (!value.is_number_integer())
            fail(path, std::string("expected an integer, found ") + typeName(value));
        int64_t number = 0;
        if (value.is_number_unsigned()) {
            const uint64_t u = value.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX))
                fail(path, "value out of range");
            number = static_cast<int64_t>(u);
        } else {
            number = value.get<int64_t>();
        }
        if (number < low || number > high) {
            std::ostringstream problem;
            problem << "value " << number << " outside " << low << ".." << high;
            fail(path, problem.str());
        }
        return number;
    }

    // Whitespace anywhere is skipped, so "0a 1B" with bytes 2 gives {0x0A, 0x1B}; the position in
    // a bad-digit message counts characters of the original text, spaces included.
    static Bytes parseHex(const std::string& text, size_t bytes, const std::string& path)
    {
        std::string digits;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (zmplatform::isAsciiSpace(c))
                continue;
            if (!zmplatform::isAsciiHexDigit(c)) {
                // A byte that cannot be shown as it is gets its code, so the message stays one clean line.
                char shown[8];
                // Printable bytes are shown quoted, others as two hex digits; both forms fit the
                // eight-byte buffer.
                if (c >= 0x20 && c < 0x7f)
                    std::snprintf(shown, sizeof shown, "'%c'", c);
                else
                    std::snprintf(shown, sizeof shown, "0x%02X", c);
                std::ostringstream problem;
                problem << "bad hex digit " << shown << " at character " << i;
                fail(path, problem.str());
            }
            digits.push_back(static_cast<char>(c));
        }
        // The length is checked only after every character was found valid, so a bad digit is
        // reported before a wrong count.
        if (digits.size() != bytes * 2) {
            std::ostringstream problem;
            problem << "expected " << bytes * 2 << " hex digits, found " << digits.size();
            fail(path, problem.str());
        }
        Bytes out(bytes);
        for (size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>(std::stoi(digits.substr(i * 2, 2), nullptr, 16));
        return out;
    }

private:
    const json& object_;
    std::string path_;
    // Every key looked up through find(), present or not.
    std::set<std::string> seen_;
};

// Like array(), except that a missing key is a fault rather than null.
inline const json& requireArray(ObjectReader& reader, const std::string& key)
{
    const json& value = reader.require(key);
    if (!value.is_array())
        fail(reader.keyPath(key), std::string("expected an array, found ") + typeName(value));
    return value;
}

/// A hex text of any even length up to `maxBytes` bytes.
inline Bytes readVariableHex(const json& value, const std::string& path, size_t maxBytes)
{
    if (!value.is_string())
        fail(path, std::string("expected a hex string, found ") + typeName(value));
    const std::string text = value.get<std::string>();
    // Counts every non-space character, valid or not, so the parity and size checks run first and
    // parseHex then reports any bad digit; "abc" fails as odd with 3 digits.
    const size_t digits = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return !zmplatform::isAsciiSpace(c);
    }));
    if (digits % 2 != 0)
        fail(path, "expected an even number of hex digits, found " + std::to_string(digits));
    // An empty text passes both checks and yields no bytes.
    if (digits / 2 > maxBytes)
        fail(path, "more than " + std::to_string(maxBytes) + " bytes");
    return ObjectReader::parseHex(text, digits / 2, path);
}

/// The bridge-chip docks of a description, read after its disks.
BridgeChips readBridgeChips(const json& value, const std::string& path, const Machine& machine);

}  // namespace zmsim
