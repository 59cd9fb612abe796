// The store file: every stored credential of the user in one file, rewritten whole.
#ifndef HARLUNE_PLATFORM_CREDENTIALS_CREDENTIAL_FILE_H
#define HARLUNE_PLATFORM_CREDENTIALS_CREDENTIAL_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace credentials {

struct StoredCredential {
  uint32_t type = 0;
  uint32_t persist = 0;
  uint32_t flags = 0;
  uint64_t lastWritten = 0;  // FILETIME value
  // Texts as UTF-8.
  std::string targetName;
  std::string comment;
  std::string targetAlias;
  std::string userName;
  std::string blob;
};

// Clears the entries' passwords in place before their memory is let go: freed memory is not
// cleared, and the next owner of it could read them.
void wipeSecrets(std::vector<StoredCredential>& entries);
void wipeSecret(StoredCredential& entry);

// The file's bytes for these entries.
std::string encodeStore(const std::vector<StoredCredential>& entries);
// False, with nothing assigned, for bytes that are not a store file.
bool decodeStore(const std::string& bytes, std::vector<StoredCredential>& entries);

// Target names match without regard to case, as the system's do.
bool sameTarget(const std::string& a, const std::string& b);
// The entry of that target and type, or end().
std::vector<StoredCredential>::iterator findCredential(std::vector<StoredCredential>& entries,
                                                       const std::string& target, uint32_t type);

// Runs `change` over the stored entries under the store's lock and writes them back when it
// returns true. ERROR_SUCCESS, or the error that kept the store from being read or written.
using StoreChange = bool (*)(std::vector<StoredCredential>& entries, void* context);
uint32_t updateStore(StoreChange change, void* context);
// The stored entries; ERROR_SUCCESS also when there is no store yet.
uint32_t readStore(std::vector<StoredCredential>& entries);

}  // namespace credentials
}  // namespace platform

#endif
