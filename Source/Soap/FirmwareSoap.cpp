/*
 * Asks the firmware service for a product's current firmware, either as a preview or as the full
 * image, and keeps the last answer. Each slot clears both stored answers, builds a fresh proxy for
 * the endpoint and runs the call inside a SoapExchange checked against its reply shape. It then
 * copies the answer into FirmwarePreviewInfo or FirmwareInfo. A preview needs a positive size and
 * a full answer needs a non-empty image. Otherwise, or when the call fails, error() is emitted and
 * the stored answers stay at their defaults.
 */
#include "FirmwareSoap.h"

#include "Settings.h"
#include "SoapFrame.h"

#include "fwFirmwareProxy.h"

#include <QRegularExpression>

namespace {

const char kNoFirmware[] = "Could not find find firmware for this device.";
const char kNoFirmwareData[] = "Failed to download firmware for this device.";

/// Returns the first firmware version written in text, as written, or an empty text.
QString firstVersionIn(const QString& text)
{
    // One letter or digit, an optional digit, then '.' or '_', two digits, '.' or '_' again, and
    // four digits. For example, in "fw_A1_02_0123.bin" it finds "A1_02_0123"; with no match,
    // captured(0) is empty.
    static const QRegularExpression version(QStringLiteral("[\\da-zA-Z]\\d?[\\._]\\d{2}[\\._]\\d{4}"));
    return version.match(text).captured(0);
}

QString fromService(const std::string& text)
{
    return QString::fromStdString(text);
}

// The firmware module's records and types, for the reading rules the runtime leaves out.
const SoapRecordShape kConfigInfo{"ConfigInfo", {{"manufacturer", nullptr}, {"usbVendorId", nullptr}}};
const SoapRecordShape kPreviewRecord{"GetCurrentFirmwarePreviewResponse",
                                     {{"description", nullptr},
                                      {"filename", nullptr},
                                      {"date", nullptr},
                                      {"size", nullptr},
                                      {"changeLog", nullptr}}};
const SoapRecordShape kFirmwareRecord{"GetCurrentFirmwareResponse",
                                      {{"description", nullptr},
                                       {"filename", nullptr},
                                       {"date", nullptr},
                                       {"hash", nullptr},
                                       {"data", nullptr},
                                       {"size", nullptr},
                                       {"config", &kConfigInfo}}};
// Both reply shapes share this list of the module's types and differ only in the record they
// expect.
const std::vector<const char*> kFirmwareModuleTypes{
    "xsd:byte", "xsd:int", "xsd:QName", "xsd:string", "GetCurrentFirmwareResponse",
    "GetCurrentFirmwarePreviewResponse", "ConfigInfo", "ns:GetCurrentFirmware", "ns:GetCurrentFirmwareResponse",
    "ns:GetCurrentFirmwarePreview", "ns:GetCurrentFirmwarePreviewResponse"};
const SoapReplyShape kPreviewReply{"response", &kPreviewRecord, kFirmwareModuleTypes, "ns", "urn:Firmware"};
const SoapReplyShape kFirmwareReply{"response", &kFirmwareRecord, kFirmwareModuleTypes, "ns", "urn:Firmware"};

} // namespace

FirmwareSoap::FirmwareSoap()
    : m_endpoint(settingEndpointFirmwareService())
{
    clearInfo();
}

FirmwarePreviewInfo FirmwareSoap::previewInfo() const
{
    return m_previewInfo;
}

FirmwareInfo FirmwareSoap::firmwareInfo() const
{
    return m_firmwareInfo;
}

void FirmwareSoap::clearInfo()
{
    m_previewInfo = FirmwarePreviewInfo();
    m_firmwareInfo = FirmwareInfo();
}

QString FirmwareSoap::endpoint() const
{
    return m_endpoint;
}

void FirmwareSoap::setEndpoint(const QString& endpoint)
{
    m_endpoint = endpoint;
}

QString FirmwareSoap::soapErrorMessage(fw::FirmwareProxy& proxy, const QString& context)
{
    return soapErrorText(soapFaultText(proxy.soap), proxy.soap->error, context);
}

void FirmwareSoap::getCurrentFirmwarePreview(QString productName, int productId, int oxChipType,
                                             QString currentFirmwareVersion)
{
    // Cleared up front so that a failed call leaves no answer from an earlier call behind.
    clearInfo();

    fw::FirmwareProxy proxy;
    const QByteArray endpoint = m_endpoint.toUtf8();
    prepareSoapProxy(proxy, endpoint);

    fw::GetCurrentFirmwarePreviewResponse answer;
    SoapExchange exchange(proxy.soap);
    int result = proxy.GetCurrentFirmwarePreview(productName.toStdString(), productId, oxChipType,
                                                 currentFirmwareVersion.toStdString(), answer);
    // finish settles the result and, when only name prefixes were cut, reads the amended reply
    // into answer again.
    result = exchange.finish(result, kPreviewReply, [&] { return proxy.recv_GetCurrentFirmwarePreview(answer); });
    if (result != SOAP_OK) {
        emit error(soapErrorMessage(proxy, "FirmwareSoap::getCurrentFirmwarePreview"));
        proxy.destroy();
        return;
    }
    proxy.destroy();

    // A size of zero or less is taken to mean the service has no firmware for the device.
    if (answer.size <= 0) {
        clearInfo();
        emit error(kNoFirmware);
        return;
    }

    m_previewInfo.description = fromService(answer.description);
    QString version = firstVersionIn(fromService(answer.filename));
    // When the file name holds no version the description is searched; if neither does, the
    // version stays empty.
    if (version.isEmpty())
        version = firstVersionIn(m_previewInfo.description);
    // Underscores become dots for display, so "A1_02_0123" gives "A1.02.0123".
    m_previewInfo.version = version.replace('_', '.');
    m_previewInfo.size = answer.size;
    m_previewInfo.date = answer.date;
    m_previewInfo.changeLog = fromService(answer.changeLog);
    emit previewRetrieved();
}

void FirmwareSoap::getCurrentFirmware(QString productName, int productId, int oxChipType,
                                      QString currentfirmwareVersion)
{
    clearInfo();

    fw::FirmwareProxy proxy;
    const QByteArray endpoint = m_endpoint.toUtf8();
    prepareSoapProxy(proxy, endpoint);

    fw::GetCurrentFirmwareResponse answer;
    SoapExchange exchange(proxy.soap);
    int result = proxy.GetCurrentFirmware(productName.toStdString(), productId, oxChipType,
                                          currentfirmwareVersion.toStdString(), answer);
    result = exchange.finish(result, kFirmwareReply, [&] { return proxy.recv_GetCurrentFirmware(answer); });
    if (result != SOAP_OK) {
        emit error(soapErrorMessage(proxy, "FirmwareSoap::getCurrentFirmware"));
        proxy.destroy();
        return;
    }
    proxy.destroy();

    // An empty image counts as a failed download even though the exchange itself succeeded.
    if (answer.data.empty()) {
        clearInfo();
        emit error(kNoFirmwareData);
        return;
    }

    m_firmwareInfo.description = fromService(answer.description);
    m_firmwareInfo.filename = fromService(answer.filename);
    // Unlike the preview, the version keeps its separators exactly as written in the file name.
    m_firmwareInfo.version = firstVersionIn(m_firmwareInfo.filename);
    m_firmwareInfo.date = answer.date;
    m_firmwareInfo.hash = fromService(answer.hash);
    m_firmwareInfo.data = fromService(answer.data);
    m_firmwareInfo.size = answer.size;
    m_firmwareInfo.config.manufacturer = fromService(answer.config.manufacturer);
    // Padded on the left to four characters and uppercased, so "4b2" becomes "04B2"; a longer id
    // is not cut.
    m_firmwareInfo.config.usbVendorId = fromService(answer.config.usbVendorId).rightJustified(4, '0').toUpper();
    emit firmwareRetrieved();
}
