// Tunevale: stands in for the maker's configuration tool. It only notes that it was started, with its
// arguments, one line per start, in the file named by TUNEVALE_RECORD (else Tunevale-started.txt in the
// temporary folder).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string record;
    if (const char* path = std::getenv("TUNEVALE_RECORD"); path && *path) {
        record = path;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        record = std::string(tmp && *tmp ? tmp : "/tmp") + "/Tunevale-started.txt";
    }
    std::FILE* file = std::fopen(record.c_str(), "a");
    if (!file)
        return 1;
    std::fprintf(file, "started pid %ld", static_cast<long>(getpid()));
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, " [%s]", argv[i]);
    std::fprintf(file, "\n");
    return std::fclose(file) == 0 ? 0 : 1;
}
