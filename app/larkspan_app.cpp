#include "app/larkspan_app.h"

#include "app/startup.h"

// The command line is not parsed: the program takes no arguments and ignores any it is given,
// so wxApp's own option handling is skipped as well.
bool LarkspanApp::OnInit()
{
    m_mainWindow = StartLarkspan(*this);
    return true;
}
