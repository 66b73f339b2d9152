// The application object: runs start-up and then idles in the event loop until the main
// window closes.
#pragma once

#include <wx/app.h>

class Larkspan;

class LarkspanApp : public wxApp {
public:
    ~LarkspanApp() override = default;
    bool OnInit() override;
    int OnExit() override { return 0; }

private:
    Larkspan* m_mainWindow = nullptr;  // owned by wxWidgets
};

wxDECLARE_APP(LarkspanApp);
