// The SOAP clients of both services against a loopback server that sends the input as its whole HTTP
// reply: every reply ends in a result or an error signal, never a crash.
//
// Input: one byte choosing the call (preview, full firmware, update check), then the reply's bytes.
#include "AppUpdateSoap.h"
#include "FirmwareSoap.h"
#include "SoapFrame.h"

#include "soap_test_util.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex replyMutex;
std::string reply;

ScriptedServer& server()
{
    static ScriptedServer instance([](int connection, const std::atomic<bool>&) {
        std::string bytes;
        {
            std::lock_guard<std::mutex> lock(replyMutex);
            bytes = reply;
        }
        sendAll(connection, bytes);
    });
    return instance;
}

} // namespace

// Read by AddressSanitizer when present; names the suppressions of faults that lie in the SOAP runtime.
extern "C" const char* __asan_default_options()
{
    return "suppressions=" DREVIK_ASAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Small limits keep each run short; their own tests are elsewhere.
    setSoapLimits({2, 1u << 20, 256u << 10});
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(replyMutex);
        reply.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    int emissions = 0;
    switch (data[0] % 3) {
    case 0:
    case 1: {
        FirmwareSoap soap;
        soap.setEndpoint(server().url("/services/soap.php"));
        QObject::connect(&soap, &FirmwareSoap::previewRetrieved, [&] { ++emissions; });
        QObject::connect(&soap, &FirmwareSoap::firmwareRetrieved, [&] { ++emissions; });
        QObject::connect(&soap, &FirmwareSoap::error, [&] { ++emissions; });
        if (data[0] % 3 == 0)
            soap.getCurrentFirmwarePreview("Dock", 31, 2, "1.00.0001");
        else
            soap.getCurrentFirmware("Dock", 31, 2, "1.00.0001");
        break;
    }
    default: {
        AppUpdateSoap soap;
        soap.setEndpoint(server().url("/downloads/app_check_update.php"));
        QObject::connect(&soap, &AppUpdateSoap::finished, [&] { ++emissions; });
        QObject::connect(&soap, &AppUpdateSoap::error, [&] { ++emissions; });
        soap.checkForUpdates();
    }
    }
    // Each call ends with exactly one signal.
    if (emissions != 1)
        std::abort();
    return 0;
}
