// Entry point of every test program: a real wxApp on the display of the run (Xvfb in CI),
// so tests can build the program's windows and answer its dialogs with wxTEST_DIALOG.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/user_folders.h"
#include "support/test_env.h"

namespace {

// A failed wx assertion (or an unmet wxTEST_DIALOG expectation) fails the running test instead
// of opening a dialog that nobody answers.
void AssertToTestFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << func.utf8_string() << ": "
                                          << cond.utf8_string() << " " << msg.utf8_string();
}

class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        // The tests read failures from their own assertions, not from log pop-ups.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        SetAppName("Vorn Tonnika Larkspan");
        SetVendorName("Quillbrook");
        UseProgramFolders();  // the per-user folders the program uses
        wxSetAssertHandler(AssertToTestFailure);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);  // owned by wxWidgets from here on
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wxWidgets (is there a display? run under xvfb-run)\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    larkspan_test::RunStartupHooks();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
