/*
 * Opens the shared system log and ignores the configuration folder setting.
 */
#include "app/system_log.h"

#include <syslog.h>

void set_syslog_conf_dir(const char*) {}

void OpenSystemLog(int extraOptions) { openlog("Larkspan", LOG_PID | extraOptions, LOG_USER); }
