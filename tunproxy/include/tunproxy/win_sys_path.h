// The Windows directory, from which the engine names the system's programs.
#pragma once

// Replaces the stored directory with a copy of path (none clears it).
void set_win_sys_path(const char* path);

// The stored directory; none stored: an assertion failure and none.
const char* win_sys_path();
