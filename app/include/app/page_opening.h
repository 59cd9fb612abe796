// A page of the web site, or one the service names, opened for the user: in the browser where it
// can be, else its address shown in a message box the user can copy it from (Ctrl+C), so that a
// page is never lost because no browser may be started here.
// UI thread.
#pragma once

#include <windows.h>

#include <string>

// Opens `url` (see openUrl); when it is a web address the browser could not be given, shows it
// in a message box over `owner`.
void openPageOrShowAddress(HWND owner, const std::string& url);
