#include <wx/wx.h>
class LarkspanApp : public wxApp {
public:
    bool OnInit() override { (new wxFrame(nullptr, wxID_ANY, "Vorn Tonnika Larkspan"))->Show(); return true; }
};
wxIMPLEMENT_APP(LarkspanApp);
