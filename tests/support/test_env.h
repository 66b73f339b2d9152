// Small helpers shared by the tests: the private folders of a test run, and hooks that set
// up process-wide state (the global locale, say) before the first test runs.
#pragma once

#include <functional>
#include <string>

namespace larkspan_test {

// The private home of this test program (LARKSPAN_TEST_HOME), created if missing.
std::string TestHome();
// A fresh, empty folder below the test home, unique within the run.
std::string MakeTempDir(const std::string& hint);
// The source tree, the build tree and the folder of the program and its plug-ins.
std::string SourceDir();
std::string BinaryDir();
std::string RuntimeDir();

// Registers a hook that runs once, after the wxApp started and before the first test.
// Use from a static initialiser: static bool x = larkspan_test::AddStartupHook([]{ ... });
bool AddStartupHook(std::function<void()> hook);
void RunStartupHooks();

// Makes the locale of the test's environment (LANG, LC_ALL) the process-wide default locale
// through Boost.Locale, as the program's start-up does. Register it as a start-up hook:
// static bool x = larkspan_test::AddStartupHook(larkspan_test::InstallUserLocale);
void InstallUserLocale();

}  // namespace larkspan_test
