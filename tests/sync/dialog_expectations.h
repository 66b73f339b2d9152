// Answers for the dialogs of the sync engine, for the modal-dialog testing hook: message boxes
// checked word for word, the package folder dialog, the package list dialog. A dialog nobody
// expected fails the test and is cancelled instead of waiting for a person.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/testing.h>

#include "index/cloud_package_index_dialog.h"
#include "sync/package_folder_dialog.h"

namespace sync_test {

// The styles of the message boxes the sync engine shows.
constexpr long kError = wxOK | wxICON_ERROR;
constexpr long kWarning = wxOK | wxICON_WARNING;
constexpr long kQuestion = wxYES_NO | wxICON_QUESTION;
constexpr long kInformation = wxOK | wxICON_INFORMATION;

class FailingHook : public wxTestingModalHook {
public:
    FailingHook() : wxTestingModalHook(__FILE__, __LINE__, "sync test") {}

protected:
    int Enter(wxDialog* dialog) override
    {
        const int answer = wxTestingModalHook::Enter(dialog);
        return answer == wxID_NONE ? wxID_CANCEL : answer;
    }
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// Runs code while the given expectations answer its dialogs, in order, then checks that each
// of them was met.
template <class Code, class... Expectations>
void WithDialogs(Code code, const Expectations&... expectations)
{
    FailingHook hook;
    (hook.AddExpectation(expectations), ...);
    code();
    hook.CheckUnmetExpectations();
}

// A message box with exactly this text, caption and style, answered with answer.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(const wxString& message, long style, int answer = wxID_OK,
                  const wxString& caption = "Vorn Tonnika Larkspan")
        : m_message(message), m_style(style), m_answer(answer), m_caption(caption)
    {
    }
    // Only the beginning of the message is fixed (it ends in a system's error text).
    ExpectMessage Prefix() const
    {
        ExpectMessage copy(*this);
        copy.m_prefixOnly = true;
        return copy;
    }
    // Something to do while the message is on screen (the operator mends the cloud, say).
    ExpectMessage Then(std::function<void()> action) const
    {
        ExpectMessage copy(*this);
        copy.m_action = std::move(action);
        return copy;
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        if (m_prefixOnly) {
            EXPECT_TRUE(dialog->GetMessage().StartsWith(m_message)) << dialog->GetMessage().utf8_string();
        } else {
            EXPECT_EQ(dialog->GetMessage().utf8_string(), m_message.utf8_string());
        }
        EXPECT_EQ(dialog->GetCaption().utf8_string(), m_caption.utf8_string()) << m_message;
        const long mask = wxOK | wxYES_NO | wxCANCEL | wxHELP | wxICON_MASK;
        EXPECT_EQ(dialog->GetMessageDialogStyle() & mask, m_style) << m_message;
        if (m_action)
            m_action();
        return m_answer;
    }
    wxString GetDefaultDescription() const override { return "message \"" + m_message + "\""; }

private:
    wxString m_message;
    long m_style;
    int m_answer;
    wxString m_caption;
    std::function<void()> m_action;
    bool m_prefixOnly = false;
};

// The overwrite question about fileName, answered with the button labelled answer
// ("Yes", "No", "Yes to all" or "No to all").
class ExpectOverwrite : public wxExpectModalBase<wxMessageDialog, ExpectOverwrite> {
public:
    ExpectOverwrite(const wxString& fileName, const wxString& answer) : m_fileName(fileName), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "overwrite question about " + m_fileName; }

private:
    wxString m_fileName;
    wxString m_answer;
};

}  // namespace sync_test

// The folder dialog, accepted with folder (or dismissed with another identifier); checks the
// prompt and the folder it opened in when they are given.
template <>
class wxExpectModal<PackageFolderDialog> : public wxExpectModalBase<PackageFolderDialog> {
public:
    explicit wxExpectModal(const wxString& folder, int answer = wxID_OK) : m_folder(folder), m_answer(answer) {}
    wxExpectModal Prompt(const wxString& prompt) const
    {
        wxExpectModal copy(*this);
        copy.m_prompt = prompt;
        return copy;
    }
    wxExpectModal StartsIn(const wxString& folder) const
    {
        wxExpectModal copy(*this);
        copy.m_start = folder;
        copy.m_checkStart = true;
        return copy;
    }

protected:
    int OnInvoked(PackageFolderDialog* dialog) const override
    {
        if (!m_prompt.empty()) {
            EXPECT_EQ(dialog->GetMessage().utf8_string(), m_prompt.utf8_string());
        }
        if (m_checkStart) {
            EXPECT_EQ(dialog->GetStartFolder().utf8_string(), m_start.utf8_string());
        }
        if (m_answer == wxID_OK)
            dialog->AcceptFolder(m_folder);
        return m_answer;
    }

private:
    wxString m_folder;
    int m_answer;
    wxString m_prompt;
    wxString m_start;
    bool m_checkStart = false;
};

// The package list dialog: records the names of the rows it shows, ticks the rows named in
// tick, and ends with answer.
template <>
class wxExpectModal<TonnikaExpress::CloudPackageIndexDialog>
    : public wxExpectModalBase<TonnikaExpress::CloudPackageIndexDialog> {
public:
    explicit wxExpectModal(std::vector<std::string> tick, int answer = wxID_OK)
        : m_tick(std::move(tick)), m_answer(answer), m_shown(std::make_shared<std::vector<std::string>>())
    {
    }
    // The names of the rows shown, in list order, once the dialog has been shown.
    std::shared_ptr<std::vector<std::string>> Shown() const { return m_shown; }

protected:
    int OnInvoked(TonnikaExpress::CloudPackageIndexDialog* dialog) const override;

private:
    std::vector<std::string> m_tick;
    int m_answer;
    std::shared_ptr<std::vector<std::string>> m_shown;
};

namespace sync_test {
using ExpectFolder = wxExpectModal<PackageFolderDialog>;
using ExpectPackageList = wxExpectModal<TonnikaExpress::CloudPackageIndexDialog>;
}  // namespace sync_test
