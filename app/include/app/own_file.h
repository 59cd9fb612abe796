// The one rule for a file beside the program whose content the program obeys as an
// administrator (the route record, which names routes it deletes at start-up): read only what
// nobody but SYSTEM, the administrators and the program's user can have put, replaced or
// changed, judged on the handle that is then read, never on the name a second time.
// Thread: any.
#pragma once

#include <windows.h>

#include <string>

#include "handles/scoped_handle.h"

// Empty when the security descriptor `sd` (its owner and access list) lets nobody but SYSTEM,
// the administrators and the program's user change the object; else why not, for the log, with
// `change` saying what others may do ("write to it").
std::string whyOthersMayChange(PSECURITY_DESCRIPTOR sd, const char* change);

// `path` opened for reading without following a link at its name and without waiting on a pipe,
// when it is a regular file that only SYSTEM, the administrators or the program's user can
// change, with no other name (a second name, left by a copy or an unpacked archive, is a way in
// for whoever holds it). Otherwise no handle, and `*why` says why for the log (it stays empty
// when there is no such file).
ScopedHandle openOwnFile(const std::wstring& path, std::string* why);
