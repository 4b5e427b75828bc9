// Lives in its own shared object: a throw inside the uploader library must be caught here by type.
#include <ruvik.h>

#include <string>

__attribute__((visibility("default"))) std::string searchCatchingUploaderException()
{
    try {
        int count = 0;
        int result = 0;
        zmOxFindUsbDevice(&count, &result);
        return "no exception, result " + std::to_string(result);
    } catch (const zmOxException& e) {
        return std::string("caught: ") + e.what();
    } catch (...) {
        return "caught something that is not a zmOxException";
    }
}
