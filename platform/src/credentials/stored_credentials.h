// Credentials kept beyond the session: in the desktop keyring where the session offers one,
// else in the store file readable by its owner only. The first use of a keyring moves what
// the file holds into it, so a password is never kept in both.
#ifndef HARLUNE_PLATFORM_CREDENTIALS_STORED_CREDENTIALS_H
#define HARLUNE_PLATFORM_CREDENTIALS_STORED_CREDENTIALS_H

#include <cstdint>
#include <string>

#include "credential_file.h"

namespace platform {
namespace credentials {

// ERROR_SUCCESS, ERROR_NOT_FOUND, or the error that kept the store from being used.
uint32_t readStored(const std::string& target, uint32_t type, StoredCredential& out);
// With `preserveBlob` the stored secret is kept, and a credential that is not stored gives
// ERROR_NOT_FOUND.
uint32_t writeStored(StoredCredential entry, bool preserveBlob);
uint32_t removeStored(const std::string& target, uint32_t type);

}  // namespace credentials
}  // namespace platform

#endif
