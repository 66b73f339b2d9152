// Stream copies that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>

#include "plugin-api/cloud_txfr.h"

namespace FolderPlugin {

// Passes whole, truncated percentages to the caller's callback: each value once, rising,
// 0 first and 100 only when the file is in place.
class ProgressReporter {
public:
    ProgressReporter(CloudTxfrProgress callback, void* context) : m_callback(callback), m_context(context) {}
    void Report(int percent);
    // Progress of copied bytes out of expected, truncated; never 100, which Report(100) gives
    // once the file is in place.
    void ReportBytes(std::uint64_t copied, std::uint64_t expected);

private:
    CloudTxfrProgress m_callback;
    void* m_context;
    int m_last = -1;
};

// Copies everything readable from sourceFd into a temporary file beside target and renames it
// over target once complete. expectedSize only scales the progress. On failure target is left
// as it was and the temporary file is removed.
bool CopyIntoPlace(int sourceFd, std::uint64_t expectedSize, const std::filesystem::path& target,
                   ProgressReporter& progress);

}  // namespace FolderPlugin
