// Reading, comparing by Filename and writing package indexes of 1,000 to 100,000 packages,
// with xmllint reading the same files for comparison.
//
//   index_bench [benchmark options]   timings (files are made in $TMPDIR)
//   index_bench --read FILE           reads one file once (for /usr/bin/time -v)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <wx/init.h>
#include <wx/log.h>

#include "index/package_index.h"

namespace {

const PackageTime kBase = *ParseTimeStamp("2023-05-01T12:34:56");

// A cloud index of count packages; every third one is newer than in the local copy, and a
// tenth of the local packages have left the cloud.
PackageIndex MakeIndex(int count, bool local)
{
    static const wxString types[] = {"Music", "Jingle/Adverts", "PlayList", "Database", "Database Audio"};
    PackageIndex index;
    for (int i = 0; i < count; ++i) {
        const int id = local && i % 10 == 9 ? count + i : i;
        const auto time = kBase + std::chrono::seconds(local || i % 3 ? id : id + 60);
        index.Append(PackageRecord(wxString::Format("package-%07d.zip", id), types[id % 5],
                                   wxString::Format("Package & show number %d", id), time));
    }
    return index;
}

std::string Folder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/larkspan-index-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// The file of count packages, written once per run.
std::string CloudFile(int count)
{
    const std::string path = Folder() + "/cloud-" + std::to_string(count) + ".xml";
    if (!std::filesystem::exists(path))
        MakeIndex(count, false).Save(wxString::FromUTF8(path));
    return path;
}

void ReadIndex(benchmark::State& state)
{
    const wxString path = wxString::FromUTF8(CloudFile(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        PackageIndex index(path);
        benchmark::DoNotOptimize(index.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path.utf8_string()));
}

void XmllintNoout(benchmark::State& state)
{
    const std::string command = "xmllint --noout " + CloudFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a sync run does with the two indexes: the offer list (new or later packages), then
// the local index pruned to the packages still in the cloud.
void CompareByFilename(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const PackageIndex cloud = MakeIndex(count, false);
    const PackageIndex local = MakeIndex(count, true);
    for (auto _ : state) {
        PackageIndex offer;
        for (const PackageRecord& record : cloud) {
            const auto known = local.FindByFilename(record.GetFilename());
            if (known == local.end() || record.GetTimeStamp() > known->GetTimeStamp())
                offer.AddOrReplace(record);
        }
        PackageIndex pruned;
        for (const PackageRecord& record : local)
            if (cloud.Contains(record.GetFilename()))
                pruned.AddOrReplace(record);
        benchmark::DoNotOptimize(offer.size() + pruned.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void WriteIndex(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const PackageIndex index = MakeIndex(count, false);
    const wxString path = wxString::FromUTF8(Folder() + "/written-" + std::to_string(count) + ".xml");
    for (auto _ : state) {
        if (!index.Save(path)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(ReadIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(XmllintNoout)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CompareByFilename)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;
    wxLog::EnableLogging(false);
    if (argc == 3 && std::string(argv[1]) == "--read") {
        const PackageIndex index(wxString::FromUTF8(argv[2]));
        std::printf("%zu packages\n", index.size());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--make") {
        std::printf("%s\n", CloudFile(std::atoi(argv[2])).c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
