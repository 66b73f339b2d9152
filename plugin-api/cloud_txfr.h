// The contract between Larkspan and a cloud transfer plug-in.
//
// A plug-in is a shared library named "cloud*.so" beside the program that exports these six
// functions with C linkage. Strings are NUL-terminated wide strings owned by the caller and
// valid only for the call; the plug-in copies what it keeps. The one string handed out, the
// protocol name, is a constant of the plug-in valid while the library is loaded.
//
// A plug-in keeps at most one session, in a process-wide slot: CloudTxfrOpen fills it,
// CloudTxfrClose empties it, and the transfer calls work on whatever session is there.
// The program calls from one thread, one call at a time; the progress callback runs on that
// thread, inside the transfer call.
#ifndef LARKSPAN_PLUGIN_API_CLOUD_TXFR_H
#define LARKSPAN_PLUGIN_API_CLOUD_TXFR_H

#include <wchar.h>

#if defined(_WIN32)
#define CLOUD_TXFR_EXPORT __declspec(dllexport)
#else
#define CLOUD_TXFR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Progress of an upload or download: the context exactly as the caller gave it, and a whole
// percentage from 0 to 100, truncated. Repeats are allowed; the result is ignored.
typedef int (*CloudTxfrProgress)(void* context, int percent);

// Results of CloudTxfrOpen.
enum { CLOUD_OPEN_FAILED = 0, CLOUD_OPEN_OK = 1 };

// Results of CloudTxfrUpload and CloudTxfrDownload.
enum { CLOUD_TXFR_OK = 0, CLOUD_TXFR_ABSENT = 1, CLOUD_TXFR_FAILED = 2 };

// Results of CloudTxfrDelete; note that they differ from the transfers'.
enum { CLOUD_DELETE_FAILED = 0, CLOUD_DELETE_OK = 1, CLOUD_DELETE_NO_SESSION = 2 };

typedef const wchar_t* (*CloudTxfrNameFn)(void);
typedef int (*CloudTxfrOpenFn)(const wchar_t* user, const wchar_t* password, const wchar_t* url);
typedef void (*CloudTxfrCloseFn)(void);
typedef int (*CloudTxfrUploadFn)(const wchar_t* localPath, const wchar_t* remotePath,
                                 CloudTxfrProgress progress, void* context);
typedef int (*CloudTxfrDownloadFn)(const wchar_t* remotePath, const wchar_t* localPath,
                                   CloudTxfrProgress progress, void* context);
typedef int (*CloudTxfrDeleteFn)(const wchar_t* remotePath);

// The protocol's display name, e.g. "Dropbox".
CLOUD_TXFR_EXPORT const wchar_t* CloudTxfrName(void);
// 1 when the session is open and verified, 0 on any failure.
CLOUD_TXFR_EXPORT int CloudTxfrOpen(const wchar_t* user, const wchar_t* password, const wchar_t* url);
// Ends the session; without one it does nothing.
CLOUD_TXFR_EXPORT void CloudTxfrClose(void);
// Local path first. 0 uploaded, 2 failed or no session.
CLOUD_TXFR_EXPORT int CloudTxfrUpload(const wchar_t* localPath, const wchar_t* remotePath,
                                      CloudTxfrProgress progress, void* context);
// Remote path first. 0 downloaded, 1 the remote file does not exist, 2 failed or no session.
CLOUD_TXFR_EXPORT int CloudTxfrDownload(const wchar_t* remotePath, const wchar_t* localPath,
                                        CloudTxfrProgress progress, void* context);
// 1 deleted or absent, 0 failed, 2 no session.
CLOUD_TXFR_EXPORT int CloudTxfrDelete(const wchar_t* remotePath);

#ifdef __cplusplus
}
#endif

#endif
