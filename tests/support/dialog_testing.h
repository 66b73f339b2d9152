// wxTEST_DIALOG for the tests: include this instead of <wx/testing.h>. An unmet or unexpected
// modal dialog becomes a GoogleTest failure instead of a wx assertion.
//
//   wxTEST_DIALOG(frame->ProcessWindowEvent(event),
//                 wxExpectModal<wxMessageDialog>(wxID_OK),
//                 larkspan_test::ExpectModalTitled("Cloud Settings", wxID_CANCEL));
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <wx/testing.h>

namespace larkspan_test {

class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func) : wxTestingModalHook(file, line, func), m_file(file), m_line(line) {}

protected:
    void ReportFailure(const wxString& msg) override
    {
        ADD_FAILURE_AT(m_file, m_line) << msg.utf8_string();
    }

private:
    const char* m_file;
    int m_line;
};

// Any modal dialog whose title is title: answered with result without being shown. For dialogs
// whose class a test does not want to name (or that another part of the program replaces).
class ExpectModalTitled : public wxModalExpectation {
public:
    ExpectModalTitled(const wxString& title, int result) : m_title(title), m_result(result) {}

public:
    int Invoke(wxDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetTitle().utf8_string(), m_title.utf8_string());
        return m_result;
    }

protected:
    wxString GetDefaultDescription() const override { return "dialog titled \"" + m_title + "\""; }

private:
    wxString m_title;
    int m_result;
};

// A message box (wxMessageBox or wxMessageDialog): checks its text and caption, then answers.
class ExpectMessage : public wxModalExpectation {
public:
    ExpectMessage(const wxString& message, const wxString& caption, int result)
        : m_message(message), m_caption(caption), m_result(result) {}

public:
    int Invoke(wxDialog* dlg) const override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        EXPECT_TRUE(box != nullptr) << "not a message box: " << dlg->GetTitle().utf8_string();
        if (box) {
            EXPECT_EQ(box->GetMessage().utf8_string(), m_message.utf8_string());
            EXPECT_EQ(box->GetCaption().utf8_string(), m_caption.utf8_string());
        }
        return m_result;
    }

protected:
    wxString GetDefaultDescription() const override { return "message \"" + m_message + "\""; }

private:
    wxString m_message;
    wxString m_caption;
    int m_result;
};

}  // namespace larkspan_test

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS larkspan_test::GTestModalHook
