// The plug-in contract as tests: every cloud transfer plug-in must pass these.
//
// A plug-in joins by registering a ContractTarget (its .so and a way to prepare a remote folder
// it can open) from a static initialiser, and by compiling plugin_contract.cpp and
// plugin_library.cpp into its test program:
//   static bool added = larkspan_test::AddContractTarget({"Folder", path, L"Folder", MakeRemote});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace larkspan_test {

// One remote folder, fresh and empty, that a session of the plug-in can be opened on.
class ContractRemote {
public:
    struct OpenArgs {
        std::wstring user, password, url;
    };
    virtual ~ContractRemote() = default;
    // Arguments that open a session on this folder.
    virtual OpenArgs Usable() = 0;
    // Arguments the plug-in must refuse to open.
    virtual OpenArgs Unusable() = 0;
    // Places a file in the folder, and reads one back (nothing when it is absent).
    virtual void Put(const std::string& name, const std::string& content) = 0;
    virtual std::optional<std::string> Get(const std::string& name) = 0;
    // The plug-in file to load for this folder, when it differs from the target's (a plug-in
    // configured for this remote); empty for the target's own.
    virtual std::string PluginPath() { return std::string(); }
};

struct ContractTarget {
    std::string label;  // letters and digits only: it names the test cases
    std::string pluginPath;
    std::wstring protocolName;
    std::function<std::unique_ptr<ContractRemote>()> makeRemote;
};

inline void PrintTo(const ContractTarget& target, std::ostream* os) { *os << target.label << " (" << target.pluginPath << ")"; }

bool AddContractTarget(ContractTarget target);
const std::vector<ContractTarget>& ContractTargets();

}  // namespace larkspan_test
