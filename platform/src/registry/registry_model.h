// Model: registry content and failures that no Linux mechanism stands behind. Tests add
// keys and values beside the view of the TUN devices, hide keys of that view, and make an
// operation on a key fail with a Win32 code. Key paths are relative to HKEY_LOCAL_MACHINE,
// separated by backslashes, compared without regard to letter case.
#pragma once

#include <winreg.h>

#include <string>

namespace registry_model {

// Adds a string value (REG_SZ), making the key and its parents as needed.
void set_string(const std::string& key_path, const std::string& value_name, const std::string& text);

// Hides the key and everything below it.
void remove_key(const std::string& key_path);

enum class operation { open, enumerate, query };

// Every such operation on exactly that key answers error (ERROR_SUCCESS lifts it).
void fail(const std::string& key_path, operation op, LSTATUS error);

// The injected failure for that key and operation, or ERROR_SUCCESS.
LSTATUS failure_of(const std::string& key_path, operation op);

// Forgets every addition, hidden key and failure.
void reset();

}  // namespace registry_model
