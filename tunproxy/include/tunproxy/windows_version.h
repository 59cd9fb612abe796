// The running system's version, as the DNS block needs it.
#pragma once

constexpr int WINXP = 0;
constexpr int WINVISTA = 1;
constexpr int WIN7 = 2;
constexpr int WIN8 = 3;  // or later

// The system's version is at least major.minor (service pack 0 or later).
bool windows_version_at_least(unsigned major, unsigned minor);
// Below 5.1 logs the fatal "Error: Windows version must be XP or greater." and gives 0.
int windows_version();

// Both tests for a given version, without asking the system.
bool version_at_least(unsigned have_major, unsigned have_minor, unsigned major, unsigned minor);
int windows_version_of(unsigned have_major, unsigned have_minor);
