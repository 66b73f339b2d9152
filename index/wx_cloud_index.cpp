/*
 * Builds the package list dialog: a fixed vertical layout of a spacer, heading, report-style list
 * and the standard button row, then routes the list's column clicks and the three buttons' clicks
 * to the virtual handlers, which a subclass overrides. The destructor removes each route with the
 * same arguments it was made with.
 */
#include "index/wx_cloud_index.h"

wxCloudIndex::wxCloudIndex(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(0, 10, 0, wxEXPAND, 5);

    m_headingText = new wxStaticText(this, wxID_ANY, wxS("The following packages are available:"),
                                     wxDefaultPosition, wxDefaultSize, 0);
    m_headingText->Wrap(-1);
    mainSizer->Add(m_headingText, 0, wxALL, 5);

    m_packageList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT,
                                   wxDefaultValidator, wxS("listCtrl"));
    // Proportion 1 gives the list all spare height; the other rows keep their natural size.
    mainSizer->Add(m_packageList, 1, wxALL | wxEXPAND, 5);

    m_buttonSizer = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(this, wxID_OK);
    m_buttonSizer->AddButton(m_okButton);
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_buttonSizer->AddButton(m_cancelButton);
    m_helpButton = new wxButton(this, wxID_HELP);
    m_buttonSizer->AddButton(m_helpButton);
    // Realize places the buttons in the platform's order and has to follow every AddButton call.
    m_buttonSizer->Realize();
    mainSizer->Add(m_buttonSizer, 0, wxEXPAND, 5);

    mainSizer->Add(0, 10, 0, wxEXPAND, 5);

    SetSizer(mainSizer);
    Layout();
    // Fit sizes the dialog to the sizer's minimum before it is centred.
    mainSizer->Fit(this);
    CentreOnScreen(wxBOTH);

    m_packageList->Connect(wxEVT_COMMAND_LIST_COL_CLICK,
                           wxListEventHandler(wxCloudIndex::OnColumnClick), nullptr, this);
    m_cancelButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                            wxCommandEventHandler(wxCloudIndex::OnCancel), nullptr, this);
    m_helpButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                          wxCommandEventHandler(wxCloudIndex::OnHelp), nullptr, this);
    m_okButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                        wxCommandEventHandler(wxCloudIndex::OnOK), nullptr, this);
}

wxCloudIndex::~wxCloudIndex()
{
    // Runs before the base window destructor destroys the child controls, so these pointers are
    // still live.
    m_packageList->Disconnect(wxEVT_COMMAND_LIST_COL_CLICK,
                              wxListEventHandler(wxCloudIndex::OnColumnClick), nullptr, this);
    m_cancelButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                               wxCommandEventHandler(wxCloudIndex::OnCancel), nullptr, this);
    m_helpButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                             wxCommandEventHandler(wxCloudIndex::OnHelp), nullptr, this);
    m_okButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                           wxCommandEventHandler(wxCloudIndex::OnOK), nullptr, this);
}
