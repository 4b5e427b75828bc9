// Prints how long a wait of 1000000 ms lasts under DREVIK_TIME_SCALE, read as a program that runs in
// its user's locale reads it.
#include <zmplatform/windows.h>

#include <clocale>
#include <cstdio>

int main()
{
    if (!std::setlocale(LC_ALL, "")) {
        std::fprintf(stderr, "the locale that the environment names is missing\n");
        return 3;
    }
    std::printf("%lld\n", static_cast<long long>(zmplatform::scaledMilliseconds(1000000)));
    return 0;
}
