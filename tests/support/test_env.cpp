/*
 * Resolves the run's folders from LARKSPAN_* environment variables with fallbacks and hands out
 * numbered scratch folders. It also keeps one process-wide hook list, filled by AddStartupHook and
 * called in registration order by RunStartupHooks.
 */
#include "support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include <boost/locale/generator.hpp>

namespace larkspan_test {
namespace {

std::string FromEnv(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    return value && *value ? value : fallback;
}

std::vector<std::function<void()>>& Hooks()
{
    // A function-local static is built on first use, so AddStartupHook called from another file's
    // static initialiser never meets an unconstructed vector.
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

}  // namespace

std::string TestHome()
{
    const std::string home = FromEnv("LARKSPAN_TEST_HOME", std::filesystem::temp_directory_path() / "larkspan-test");
    std::filesystem::create_directories(home);
    return home;
}

std::string MakeTempDir(const std::string& hint)
{
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter keep names apart: two calls with "extract" in
    // process 412 give extract-412-0 and extract-412-1. remove_all clears a folder left by an
    // earlier run that had the same pid.
    const auto dir = std::filesystem::path(TestHome()) / "work" /
                     (hint + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string SourceDir() { return FromEnv("LARKSPAN_SOURCE_DIR", "."); }
std::string BinaryDir() { return FromEnv("LARKSPAN_BINARY_DIR", "."); }
std::string RuntimeDir() { return FromEnv("LARKSPAN_RUNTIME_DIR", BinaryDir() + "/bin"); }

bool AddStartupHook(std::function<void()> hook)
{
    Hooks().push_back(std::move(hook));
    return true;
}

void RunStartupHooks()
{
    for (auto& hook : Hooks())
        hook();
}

void InstallUserLocale()
{
    boost::locale::generator generator;
    // An empty name asks the generator for the locale of the environment.
    std::locale::global(generator(""));
}

}  // namespace larkspan_test
