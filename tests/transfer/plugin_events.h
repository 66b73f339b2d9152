// What the test plug-ins (tests/transfer/plugins) report about themselves: every load, unload
// and call, as "<label> <event>" with the context of the call where there is one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>

extern "C" void LarkspanTestPluginEvent(const char* event, void* context);

namespace larkspan_test {

std::vector<std::string> PluginEvents();
void ClearPluginEvents();

// Called for each event as it happens, inside the plug-in's call: a test looks at the
// program's windows from here while a download is under way. Empty to stop.
void OnPluginEvent(std::function<void(const std::string& event, void* context)> handler);

// Full path of a test plug-in file, e.g. "cloudalpha.so".
wxString TestPlugin(const std::string& fileName);
wxArrayString TestPlugins(const std::vector<std::string>& fileNames);

// Nothing is loaded twice at a time, every load has its unload, and the entry points the
// program never resolves (upload, delete) were never called. Empty when all is well.
std::string LoadDisciplineProblems(const std::vector<std::string>& events);

}  // namespace larkspan_test
