// The four cloud settings, kept in memory for the whole process and saved to the store.
#pragma once

#include <wx/string.h>

// Makes the in-memory values reflect the store, once per process; the first call lists the
// plug-in files first.
void LoadCloudSettings();
// Writes the in-memory values to the store; the password goes to the Secret Service only.
void SaveCloudSettings();
// True when both the URL and the protocol are set. Does not load the settings.
bool IsCloudConfigured();

wxString GetCloudProtocol();
wxString GetCloudUrl();
wxString GetCloudUsername();
wxString GetCloudPassword();

// The settings dialog assigns the in-memory values directly, then saves them.
extern wxString s_cloudProtocol;
extern wxString s_cloudUrl;
extern wxString s_cloudUsername;
extern wxString s_cloudPassword;
extern bool s_cloudSettingsLoaded;
