// Machine descriptions: any text gives a machine or one line of error, never a crash.
#include <zmplatform/simulation.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string error = zmsim::loadMachineText(text, "fuzz.json", "/nonexistent-fuzz-folder");
    if (error.find('\n') != std::string::npos)
        std::abort();
    return 0;
}
