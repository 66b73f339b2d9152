/*
 * Builds the cloud settings dialog and lays it out. The constructor creates a protocol combo box
 * and URL, username and password fields in a two-column grid, then places that grid and a standard
 * OK, Cancel and Help button row in the middle column of a three-column outer grid framed by
 * spacers. It then sizes and centres the dialog. The three buttons are bound to virtual handlers
 * that a derived class can override, and the destructor unbinds them.
 */
#include "settings/wx_cloud_settings.h"

namespace {

// Adds a stretchable spacer (proportion 1) with a 5-pixel border on every side; width and height
// give its minimum size.
void AddSpacer(wxSizer* sizer, int width, int height) { sizer->Add(width, height, 1, wxEXPAND | wxALL, 5); }

}  // namespace

wxCloudSettings::wxCloudSettings(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    // Four rows by three columns, filled row by row by the twelve Add calls below: the fields land
    // in row 1, column 1 and the buttons in row 2, column 1, with spacers in every other cell
    // forming the margin.
    auto* outer = new wxFlexGridSizer(4, 3, 0, 0);
    outer->SetFlexibleDirection(wxBOTH);
    outer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    // Five rows by two columns, labels on the left and controls on the right; column 1 grows so
    // the text fields widen with the dialog.
    auto* fields = new wxFlexGridSizer(5, 2, 0, 0);
    fields->AddGrowableCol(1);
    fields->AddGrowableRow(0);
    fields->SetFlexibleDirection(wxBOTH);
    fields->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    // Labels sit right-aligned and vertically centred beside their control; Wrap(-1) turns
    // wrapping off.
    auto addLabel = [&](const wxString& text) {
        auto* label = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
        label->Wrap(-1);
        fields->Add(label, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return label;
    };
    auto addText = [&](long textStyle) {
        auto* text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, textStyle,
                                    wxDefaultValidator, "text");
        fields->Add(text, 0, wxEXPAND | wxALL, 5);
        return text;
    };

    m_protocolLabel = addLabel("Protocol:");
    m_protocolCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                     wxDefaultValidator, "comboBox");
    fields->Add(m_protocolCombo, 0, wxALL, 5);
    m_urlLabel = addLabel("URL:");
    m_urlText = addText(0);
    m_usernameLabel = addLabel("Username:");
    m_usernameText = addText(0);
    m_passwordLabel = addLabel("Password:");
    // wxTE_PASSWORD masks the typed characters.
    m_passwordText = addText(wxTE_PASSWORD);
    // These two spacers fill the fifth row: a 10-pixel-high gap under the password field and an
    // empty right-hand cell.
    AddSpacer(fields, 0, 10);
    AddSpacer(fields, 0, 0);

    m_buttonSizer = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(this, wxID_OK, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button");
    m_buttonSizer->AddButton(m_okButton);
    m_cancelButton = new wxButton(this, wxID_CANCEL, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    m_buttonSizer->AddButton(m_cancelButton);
    m_helpButton = new wxButton(this, wxID_HELP, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    m_buttonSizer->AddButton(m_helpButton);
    // Realize arranges the buttons in the platform's standard order, so it must follow every
    // AddButton call.
    m_buttonSizer->Realize();

    AddSpacer(outer, 10, 10);
    AddSpacer(outer, 0, 0);
    AddSpacer(outer, 10, 0);
    AddSpacer(outer, 0, 0);
    outer->Add(fields, 1, wxEXPAND | wxALL, 5);
    AddSpacer(outer, 0, 0);
    AddSpacer(outer, 0, 0);
    outer->Add(m_buttonSizer, 1, wxEXPAND | wxALL, 5);
    AddSpacer(outer, 0, 0);
    AddSpacer(outer, 0, 10);
    AddSpacer(outer, 0, 0);
    AddSpacer(outer, 0, 0);

    // The dialog takes ownership of the sizer tree; Fit then shrinks or grows the dialog to the
    // sizers' minimum before it is centred.
    SetSizer(outer);
    Layout();
    outer->Fit(this);
    Centre(wxBOTH);

    // Binding comes last, once every button exists.
    m_cancelButton->Bind(wxEVT_BUTTON, &wxCloudSettings::OnCancel, this);
    m_helpButton->Bind(wxEVT_BUTTON, &wxCloudSettings::OnHelp, this);
    m_okButton->Bind(wxEVT_BUTTON, &wxCloudSettings::OnOK, this);
}

wxCloudSettings::~wxCloudSettings()
{
    // Each Unbind matches a Bind in the constructor, with the same handler and this.
    m_cancelButton->Unbind(wxEVT_BUTTON, &wxCloudSettings::OnCancel, this);
    m_helpButton->Unbind(wxEVT_BUTTON, &wxCloudSettings::OnHelp, this);
    m_okButton->Unbind(wxEVT_BUTTON, &wxCloudSettings::OnOK, this);
}
