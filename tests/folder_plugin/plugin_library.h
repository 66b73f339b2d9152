// A cloud transfer plug-in loaded with dlopen, its six exports bound, for tests that drive
// the plug-in contract without the program.
#pragma once

#include <string>
#include <vector>

#include "plugin-api/cloud_txfr.h"
#include "support/plugin_module.h"

namespace larkspan_test {

using PluginLibrary = PluginModule;

// Records the progress reports of the transfers made while it exists, with their contexts.
// Pass ProgressLog::Record as the callback and any address as the context.
class ProgressLog {
public:
    ProgressLog();
    ~ProgressLog();
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;

    static int Record(void* context, int percent);

    std::vector<int> percents;
    std::vector<void*> contexts;
};

}  // namespace larkspan_test
