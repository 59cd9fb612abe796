// The desktop keyring (a Secret Service on the session bus) as the home of stored
// credentials, as Windows keeps them under the user's logon. Each credential is one item of
// the default collection, found by its target name (without regard to ASCII case) and type;
// the item's secret holds the whole credential.
#ifndef HARLUNE_PLATFORM_CREDENTIALS_KEYRING_H
#define HARLUNE_PLATFORM_CREDENTIALS_KEYRING_H

#include <cstdint>
#include <string>

#include "credential_file.h"

// What Windows answers when the credential manager of the logon cannot be used.
#ifndef ERROR_NO_SUCH_LOGON_SESSION
#define ERROR_NO_SUCH_LOGON_SESSION 1312L
#endif

namespace platform {
namespace credentials {

// Whether the session bus offers a Secret Service whose default collection is unlocked. It
// never prompts and never starts a bus: without one it answers false at once.
bool keyringAvailable();

// Each gives ERROR_SUCCESS, ERROR_NOT_FOUND, or ERROR_NO_SUCH_LOGON_SESSION when the keyring
// failed (logged).
uint32_t keyringRead(const std::string& target, uint32_t type, StoredCredential& out);
uint32_t keyringWrite(const StoredCredential& entry);
uint32_t keyringDelete(const std::string& target, uint32_t type);

// The schema name of the items, for tests that look at the keyring themselves.
extern const char kKeyringSchemaName[];

}  // namespace credentials
}  // namespace platform

#endif
