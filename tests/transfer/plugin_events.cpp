/*
 * Collects, in order, every event string the test plug-ins report through the exported C function
 * and hands each one to an optional test handler as it happens. It also finds plug-in files on
 * disk and checks a recorded sequence for load discipline: a single library loaded at a time, each
 * load unloaded, upload and delete never called. The event list and handler are function-local
 * statics shared by all tests.
 */
#include "plugin_events.h"

#include <cstdlib>
#include <set>

namespace larkspan_test {
namespace {

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

std::function<void(const std::string&, void*)>& Handler()
{
    static std::function<void(const std::string&, void*)> handler;
    return handler;
}

}  // namespace

// Returns a copy, so later events do not change what a test already holds.
std::vector<std::string> PluginEvents() { return Events(); }
void ClearPluginEvents() { Events().clear(); }
void OnPluginEvent(std::function<void(const std::string&, void*)> handler) { Handler() = std::move(handler); }

wxString TestPlugin(const std::string& fileName)
{
    // Without the environment variable, paths are relative to the working directory, under
    // "transfer-plugins".
    const char* dir = std::getenv("LARKSPAN_TEST_PLUGIN_DIR");
    return wxString::FromUTF8((dir ? std::string(dir) : std::string("transfer-plugins")) + "/" + fileName);
}

wxArrayString TestPlugins(const std::vector<std::string>& fileNames)
{
    wxArrayString paths;
    for (const auto& name : fileNames)
        paths.Add(TestPlugin(name));
    return paths;
}

std::string LoadDisciplineProblems(const std::vector<std::string>& events)
{
    std::set<std::string> loaded;
    for (const std::string& event : events) {
        // The label is everything before the first space; an event with no space yields the whole
        // string for both label and what, because npos + 1 wraps to 0.
        const std::string label = event.substr(0, event.find(' '));
        const std::string what = event.substr(event.find(' ') + 1);
        if (what == "load") {
            // At most one label is ever in the set, so a second load is reported against the one
            // still loaded.
            if (!loaded.empty())
                return label + " loaded while " + *loaded.begin() + " was still loaded";
            loaded.insert(label);
        } else if (what == "unload") {
            loaded.erase(label);
        } else if (what == "upload" || what == "delete") {
            return label + ": the program called " + what;
        } else if (!loaded.count(label)) {
            return label + " called while not loaded: " + what;
        }
    }
    if (!loaded.empty())
        return *loaded.begin() + " still loaded at the end";
    return std::string();
}

}  // namespace larkspan_test

// Plug-ins look this up with dlsym over the whole process, so it has C linkage and an unmangled
// name.
extern "C" void LarkspanTestPluginEvent(const char* event, void* context)
{
    larkspan_test::Events().push_back(event);
    if (larkspan_test::Handler())
        larkspan_test::Handler()(event, context);
}
