#include "transfer/plugin_file_list.h"

wxArrayString s_cloudModulePaths;

void FindCloudModules() {}
