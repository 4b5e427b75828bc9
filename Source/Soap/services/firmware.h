// The firmware service: which firmware is current for a product.

//gsoap ns service name: Firmware
//gsoap ns service style: rpc
//gsoap ns service encoding: encoded
//gsoap ns service namespace: urn:Firmware
//gsoap ns service location: http://updates.quarn.example/services/soap.php

class ConfigInfo {
public:
    std::string manufacturer;
    std::string usbVendorId;
};

class GetCurrentFirmwarePreviewResponse {
public:
    std::string description;
    std::string filename;
    int date;
    int size;
    std::string changeLog;
};

class GetCurrentFirmwareResponse {
public:
    std::string description;
    std::string filename;
    int date;
    std::string hash;
    std::string data;
    int size;
    ConfigInfo config;
};

int ns__GetCurrentFirmwarePreview(std::string productName, int productId, int oxChipType,
                                  std::string currFwVersion, GetCurrentFirmwarePreviewResponse& response);
int ns__GetCurrentFirmware(std::string productName, int productId, int oxChipType,
                           std::string currFwVersion, GetCurrentFirmwareResponse& response);
