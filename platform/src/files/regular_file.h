// Files of the file system behind handles.
#pragma once

#include <platform/file_object.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace platform_files {

// Opens path as CreateFile describes; returns ERROR_SUCCESS or the Win32 code. A disposition
// that opened an existing file where it might have made one reports it in *existed. A file it
// makes is the user's alone unless `security` carries a null DACL (everyone's). Only a regular
// file opens, without waiting for a pipe's other end: anything else but a directory is
// ERROR_CANT_ACCESS_FILE, and so is a link at the last part with FILE_FLAG_OPEN_REPARSE_POINT.
DWORD openRegularFile(const char* path, DWORD access, DWORD disposition, DWORD flagsAndAttributes,
                      const SECURITY_ATTRIBUTES* security, platform::Ref<platform::FileObject>* out,
                      bool* existed);

// A wide path as the UTF-8 path the layer speaks; false with the last error set when there
// is none (ERROR_PATH_NOT_FOUND) or it does not convert (ERROR_INVALID_NAME).
bool pathOfWide(const wchar_t* path, std::string* out);

// The Win32 code for an errno value of a file operation.
DWORD errorOfErrno(int error);

// What the file behind handle `h` is, as the open file (not its name) is now: ERROR_SUCCESS, or
// ERROR_INVALID_HANDLE for a handle that is no file, or why the file cannot say.
DWORD statusOfHandle(HANDLE h, struct stat* st);

// A file system time (seconds and nanoseconds since 1970) as a FILETIME (100-ns steps since 1601).
FILETIME fileTimeOf(const struct timespec& t);

}  // namespace platform_files
