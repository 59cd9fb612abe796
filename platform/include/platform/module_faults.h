// Internal to the platform layer and its tests: hides a library of the table, or one
// function of it, so that callers' failure paths can be exercised.
#ifndef HARLUNE_PLATFORM_MODULE_FAULTS_H
#define HARLUNE_PLATFORM_MODULE_FAULTS_H

namespace platform {

// LoadLibrary and GetModuleHandle of the library fail with ERROR_MOD_NOT_FOUND while it is hidden.
void hideModule(const char* moduleName, bool hidden);
// GetProcAddress of the function fails with ERROR_PROC_NOT_FOUND while it is hidden.
void hideModuleExport(const char* moduleName, const char* exportName, bool hidden);

}  // namespace platform

#endif
