/*
 * Transfers made while a ProgressLog exists report through Record to the log constructed last;
 * with none alive the report is dropped, and Record always returns 0.
 */
#include "plugin_library.h"

namespace larkspan_test {

namespace {
ProgressLog* g_activeLog = nullptr;
}

ProgressLog::ProgressLog() { g_activeLog = this; }
ProgressLog::~ProgressLog() { g_activeLog = nullptr; }

int ProgressLog::Record(void* context, int percent)
{
    if (g_activeLog) {
        g_activeLog->percents.push_back(percent);
        g_activeLog->contexts.push_back(context);
    }
    return 0;
}

}  // namespace larkspan_test
