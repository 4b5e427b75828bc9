// The app-update service: the current release of the program and of its user manual.

//gsoap ns1 service name: AppUpdate
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 service namespace: urn:AppUpdate
//gsoap ns1 service location: http://updates.quarn.example/downloads/app_check_update.php

class ReleaseDetails {
public:
    bool available;
    std::string fileName;
    int fileSize;
    std::string fileType;
    std::string fileMd5Hash;
    std::string description;
    std::string versionString;
    int versionIndex;
    std::string url;
    int uploadTimestamp;
    std::string changeLog;
};

class AppUpdateInfo {
public:
    int versionIndex;
    ReleaseDetails currentApp;
    ReleaseDetails currentUserManual;
};

int ns1__GetAppUpdateInfo(int appId, std::string versionString, AppUpdateInfo& response);
int ns1__GetCurrentRelease(int appId, ReleaseDetails& releaseDetails);
int ns1__GetVersionIndex(int appId, std::string versionString, int& versionIndex);
