// Unpacks one package archive the way a sync run does, for timing against unzip.
//   extract_bench gui <archive> <target>     the program's extraction: progress dialog on the
//                                             display, overwrite question answered "Yes to all"
//   extract_bench engine <archive> <target>  the extraction engine alone, no display needed
// Exit status 0 when the archive was extracted to its end.
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "sync/extraction_progress.h"
#include "sync/package_extractor.h"

namespace {

// Stands in for the operator: every existing file is replaced.
class ReplaceAll : public ExtractionObserver {
public:
    void Started(int) override {}
    void Progress(int) override {}
    OverwriteAnswer AskOverwrite(const wxString&) override { return OverwriteAnswer::YesToAll; }
    void ShowError(const wxString& message) override { std::fprintf(stderr, "%s\n", message.utf8_str().data()); }
};

// Answers the overwrite question with "Yes to all" and any other dialog with its default.
class OperatorHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            std::fprintf(stderr, "%s\n", message->GetMessage().utf8_str().data());
            return (message->GetMessageDialogStyle() & wxCANCEL) ? wxID_CANCEL : wxID_OK;
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "gui") != 0 && std::strcmp(argv[1], "engine") != 0)) {
        std::fprintf(stderr, "usage: %s gui|engine <archive> <target folder>\n", argv[0]);
        return 2;
    }
    const wxString archive = wxString::FromUTF8(argv[2]);
    const wxString target = wxString::FromUTF8(argv[3]);
    ExtractionRules rules;  // flat layout with the playlist rewritten, as for "Music"

    if (std::strcmp(argv[1], "engine") == 0) {
        wxInitializer init;
        ReplaceAll observer;
        return PackageExtractor(observer, rules).Extract(archive, target) ? 0 : 1;
    }

    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start wxWidgets (no display?)\n");
        return 2;
    }
    bool extracted = false;
    {
        OperatorHook hook;
        hook.Register();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Larkspan extraction benchmark");
        frame->Show();
        {
            ExtractionProgress progress(frame);
            extracted = PackageExtractor(progress, rules).Extract(archive, target);
        }
        frame->Destroy();
        hook.Unregister();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return extracted ? 0 : 1;
}
