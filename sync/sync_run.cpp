#include "sync/sync_run.h"

SyncRun::SyncRun(wxFrame* window) : m_window(window) {}

bool SyncRun::Run(bool) { return false; }
