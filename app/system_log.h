// The system log the program and its plug-ins share. The program opens it once at start-up;
// plug-ins loaded into the process write to it with syslog(3) under the same ident.
#pragma once

// Where the log library would look for its configuration: the program's folder, ending in a
// path separator. The system's syslog needs none, so this does nothing here.
void set_syslog_conf_dir(const char* folder);

// Opens the log under the ident "Larkspan", with the process id on every line, as a user
// program. extraOptions adds syslog options (tests add LOG_PERROR to read the lines).
void OpenSystemLog(int extraOptions = 0);
