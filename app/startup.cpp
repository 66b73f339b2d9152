/*
 * Runs the program's start-up in a fixed order and supplies the locale and title helpers it uses.
 */
#include "app/startup.h"

#include <locale>
#include <string>

#include <boost/locale/generator.hpp>
#include <wx/icon.h>

#include "app/larkspan.h"
#include "app/program_folder.h"
#include "app/program_version.h"
#include "app/system_log.h"
#include "app/user_folders.h"
#include "resources/larkspan_icon.xpm"
#include "settings/cloud_settings.h"

void InstallUserLocale()
{
    boost::locale::generator generator;
    // The empty name takes the locale from the environment.
    std::locale::global(generator(""));
}

wxString MainWindowTitle(float version)
{
    // With the classic locale, 1.2 gives "Vorn Tonnika Larkspan v1.2" even where InstallUserLocale
    // has installed a comma locale.
    return "Vorn Tonnika Larkspan v" + FormatProgramVersion(version, std::locale::classic());
}

Larkspan* StartLarkspan(wxApp& app)
{
    const std::string folder(wxString(ProgramFolder() + "/").fn_str());
    set_syslog_conf_dir(folder.c_str());
    OpenSystemLog();

    // The name and vendor are set before UseProgramFolders because the per-user paths are built
    // from them.
    app.SetAppName("Vorn Tonnika Larkspan");
    app.SetVendorName("Quillbrook");
    UseProgramFolders();
    InstallUserLocale();

    Larkspan* window = new Larkspan(nullptr);  // owned by wxWidgets, destroyed when closed
    const wxString title = MainWindowTitle(GetProgramVersion());
    app.SetTopWindow(window);
    window->SetIcon(wxIcon(larkspan_icon_xpm));
    window->SetTitle(title);

    LoadCloudSettings();
    window->Show();
    return window;
}
