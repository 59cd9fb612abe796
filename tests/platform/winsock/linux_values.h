#ifndef HARLUNE_TESTS_PLATFORM_LINUX_VALUES_H
#define HARLUNE_TESTS_PLATFORM_LINUX_VALUES_H

// The Linux value of a socket constant or layout fact by name, or -1 if unknown.
int linuxValue(const char* name);

#endif
