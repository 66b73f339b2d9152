// The six functions the host calls, on top of the one session in g_currentSession.
// No exception may leave them: the host is not C++-aware across this boundary, and an exception
// crossing it would end the whole program. Each one answers its failure code instead.
#include "plugin-api/cloud_txfr.h"
#include "plugins/skyferry/skyferry.h"
#include "plugins/skyferry/text_convert.h"

using skyferry::g_currentSession;
using skyferry::Skyferry;
using skyferry::WideToUtf8;

extern "C" {

CLOUD_TXFR_EXPORT const wchar_t* CloudTxfrName(void)
{
    return L"Dropbox";
}

CLOUD_TXFR_EXPORT int CloudTxfrOpen(const wchar_t* /*user*/, const wchar_t* password, const wchar_t* url)
{
    try {
        // A session still open is ended first: the slot holds one session at a time.
        g_currentSession.reset();
        if (!password || !url)
            return CLOUD_OPEN_FAILED;
        g_currentSession = std::make_unique<Skyferry>(WideToUtf8(url), WideToUtf8(password));
        return g_currentSession->Init() ? CLOUD_OPEN_OK : CLOUD_OPEN_FAILED;
    } catch (...) {
        return CLOUD_OPEN_FAILED;
    }
}

CLOUD_TXFR_EXPORT void CloudTxfrClose(void)
{
    try {
        g_currentSession.reset();
    } catch (...) {
    }
}

CLOUD_TXFR_EXPORT int CloudTxfrUpload(const wchar_t* localPath, const wchar_t* remotePath,
                                      CloudTxfrProgress progress, void* context)
{
    try {
        if (!g_currentSession || !localPath || !remotePath)
            return CLOUD_TXFR_FAILED;
        return g_currentSession->Upload(localPath, WideToUtf8(remotePath), progress, context);
    } catch (...) {
        return CLOUD_TXFR_FAILED;
    }
}

CLOUD_TXFR_EXPORT int CloudTxfrDownload(const wchar_t* remotePath, const wchar_t* localPath,
                                        CloudTxfrProgress progress, void* context)
{
    try {
        if (!g_currentSession || !localPath || !remotePath)
            return CLOUD_TXFR_FAILED;
        return g_currentSession->Download(WideToUtf8(remotePath), localPath, progress, context);
    } catch (...) {
        return CLOUD_TXFR_FAILED;
    }
}

CLOUD_TXFR_EXPORT int CloudTxfrDelete(const wchar_t* remotePath)
{
    try {
        if (!g_currentSession)
            return CLOUD_DELETE_NO_SESSION;
        if (!remotePath)
            return CLOUD_DELETE_FAILED;
        return g_currentSession->Delete(WideToUtf8(remotePath)) ? CLOUD_DELETE_OK : CLOUD_DELETE_FAILED;
    } catch (...) {
        return CLOUD_DELETE_FAILED;
    }
}

}  // extern "C"
