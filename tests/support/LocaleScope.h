#pragma once

// The C library's locale switched for one scope, as a program that sets the user's locale has it.

#include <clocale>
#include <string>

class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    /// False when the locale is not there: the test locales are built into the build's "locales"
    /// folder, which LOCPATH must name.
    bool active = false;

private:
    std::string previous;
};
