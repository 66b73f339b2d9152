/*
 * Builds the main window's menus and controls and binds their events to virtual handlers that
 * Larkspan overrides. The constructor fills a 5 by 3 grid whose outer cells are spacers, adds the
 * Settings and Help menus, fits the frame to the grid, and connects each menu item and the Sync
 * button to its handler. The destructor disconnects the button.
 */
#include "app/wx_larkspan_frame.h"

#include <wx/settings.h>
#include <wx/sizer.h>

wxLarkspanFrame::wxLarkspanFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style, name)
{
    // Default sizes set no limits here; Larkspan's constructor later makes the fitted size the
    // minimum.
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

    m_menuBar = new wxMenuBar(0);
    m_settingsMenu = new wxMenu();
    m_cloudItem = new wxMenuItem(m_settingsMenu, wxID_ANY, "Cloud", wxEmptyString, wxITEM_NORMAL);
    m_settingsMenu->Append(m_cloudItem);
    m_menuBar->Append(m_settingsMenu, "Settings");

    m_helpMenu = new wxMenu();
    m_helpTopicsItem = new wxMenuItem(m_helpMenu, wxID_ANY, "Help Topics", wxEmptyString, wxITEM_NORMAL);
    m_helpMenu->Append(m_helpTopicsItem);
    m_helpMenu->AppendSeparator();
    m_homepageItem = new wxMenuItem(m_helpMenu, wxID_ANY, "Homepage for Vorn Tonnika", wxEmptyString, wxITEM_NORMAL);
    m_helpMenu->Append(m_homepageItem);
    m_developmentNewsItem = new wxMenuItem(m_helpMenu, wxID_ANY, "Development News", wxEmptyString, wxITEM_NORMAL);
    m_helpMenu->Append(m_developmentNewsItem);
    m_helpMenu->AppendSeparator();
    m_aboutItem = new wxMenuItem(m_helpMenu, wxID_ANY, "About", wxEmptyString, wxITEM_NORMAL);
    m_helpMenu->Append(m_aboutItem);
    m_menuBar->Append(m_helpMenu, "Help");
    SetMenuBar(m_menuBar);

    // Cells fill row by row, three to a row, so each call below takes the next cell, and adding or
    // removing one shifts every later control. Rows 0 and 4 and columns 0 and 2 hold only spacers,
    // which leave 10 pixels at the top, bottom, left and right.
    wxFlexGridSizer* grid = new wxFlexGridSizer(5, 3, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    const auto spacer = [grid](int width, int height) { grid->Add(width, height, 1, wxEXPAND | wxALL, 5); };

    spacer(10, 10);
    spacer(0, 0);
    spacer(10, 0);

    spacer(0, 0);
    m_promptText = new wxStaticText(this, wxID_ANY,
                                    "Press the Sync button below to check for and download media updates",
                                    wxDefaultPosition, wxDefaultSize, 0);
    // Wrapping at 300 pixels caps the prompt's width, and with it the width of the centre column.
    m_promptText->Wrap(300);
    grid->Add(m_promptText, 0, wxALL, 5);
    spacer(0, 0);

    spacer(0, 0);
    m_syncButton = new wxButton(this, wxID_ANY, "Sync", wxDefaultPosition, wxDefaultSize, 0);
    grid->Add(m_syncButton, 0, wxALL, 5);
    spacer(0, 0);

    spacer(0, 0);
    m_showPreviousCheck = new wxCheckBox(this, wxID_ANY, "Show previously downloaded packages",
                                         wxDefaultPosition, wxDefaultSize, 0);
    grid->Add(m_showPreviousCheck, 0, wxALL, 5);
    spacer(0, 0);

    spacer(0, 10);
    spacer(0, 0);
    spacer(0, 0);

    SetSizer(grid);
    Layout();
    grid->Fit(this);
    Centre(wxBOTH);

    // Binding through the base class's member pointers still calls Larkspan's overrides, because
    // the handlers are virtual.
    Bind(wxEVT_MENU, &wxLarkspanFrame::OnSettings, this, m_cloudItem->GetId());
    Bind(wxEVT_MENU, &wxLarkspanFrame::OnHelpTopics, this, m_helpTopicsItem->GetId());
    Bind(wxEVT_MENU, &wxLarkspanFrame::OnHomepage, this, m_homepageItem->GetId());
    Bind(wxEVT_MENU, &wxLarkspanFrame::OnDevelopmentNews, this, m_developmentNewsItem->GetId());
    Bind(wxEVT_MENU, &wxLarkspanFrame::OnAbout, this, m_aboutItem->GetId());
    // The click is connected on the button itself with the frame as the handler's object.
    m_syncButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(wxLarkspanFrame::OnSync), nullptr, this);
}

wxLarkspanFrame::~wxLarkspanFrame()
{
    m_syncButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(wxLarkspanFrame::OnSync), nullptr, this);
}
