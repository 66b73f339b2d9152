#include "settings/cloud_settings.h"

wxString s_cloudProtocol;
wxString s_cloudUrl;
wxString s_cloudUsername;
wxString s_cloudPassword;
bool s_cloudSettingsLoaded = false;

void LoadCloudSettings() { s_cloudSettingsLoaded = true; }
void SaveCloudSettings() {}
bool IsCloudConfigured() { return !s_cloudUrl.empty() && !s_cloudProtocol.empty(); }
wxString GetCloudProtocol() { LoadCloudSettings(); return s_cloudProtocol; }
wxString GetCloudUrl() { LoadCloudSettings(); return s_cloudUrl; }
wxString GetCloudUsername() { LoadCloudSettings(); return s_cloudUsername; }
wxString GetCloudPassword() { LoadCloudSettings(); return s_cloudPassword; }
