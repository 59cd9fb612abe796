#include "stored_credentials.h"

#include <windows.h>

#include <vector>

#include "keyring.h"

namespace platform {
namespace credentials {
namespace {

struct FileWrite {
  StoredCredential entry;
  bool preserveBlob;
  bool found = false;
};

bool applyWrite(std::vector<StoredCredential>& entries, void* context) {
  auto* request = static_cast<FileWrite*>(context);
  auto it = findCredential(entries, request->entry.targetName, request->entry.type);
  request->found = it != entries.end();
  if (request->preserveBlob) {
    if (!request->found) return false;
    request->entry.blob = it->blob;
  }
  if (request->found) {
    wipeSecret(*it);
    *it = request->entry;
  } else {
    // Room made first: a vector that grows frees its old buffer, short passwords in it, unwiped.
    std::vector<StoredCredential> larger;
    larger.reserve(entries.size() + 1);
    larger = entries;
    wipeSecrets(entries);
    entries.swap(larger);
    entries.push_back(request->entry);
  }
  return true;
}

struct FileRemove {
  std::string target;
  uint32_t type;
  bool found = false;
};

bool applyRemove(std::vector<StoredCredential>& entries, void* context) {
  auto* request = static_cast<FileRemove*>(context);
  auto it = findCredential(entries, request->target, request->type);
  if (it == entries.end()) return false;
  std::vector<StoredCredential> kept;
  kept.reserve(entries.size());
  for (auto e = entries.begin(); e != entries.end(); ++e) {
    if (e != it) kept.push_back(*e);
  }
  wipeSecrets(entries);
  entries.swap(kept);
  request->found = true;
  return true;
}

// Moves every entry of the file into the keyring; one the keyring holds already stays as the
// keyring has it. An entry that cannot be moved stays in the file for the next try.
// The copies the move leaves are wiped before they are freed: erasing in place would shift the
// passwords through the vector and free them unwiped.
bool applyMoveToKeyring(std::vector<StoredCredential>& entries, void*) {
  std::vector<StoredCredential> kept;
  kept.reserve(entries.size());
  for (const StoredCredential& entry : entries) {
    StoredCredential present;
    const uint32_t found = keyringRead(entry.targetName, entry.type, present);
    wipeSecret(present);
    const bool moved =
        found == ERROR_SUCCESS || (found == ERROR_NOT_FOUND && keyringWrite(entry) == ERROR_SUCCESS);
    if (!moved) kept.push_back(entry);
  }
  const bool changed = kept.size() != entries.size();
  wipeSecrets(entries);
  entries.swap(kept);
  return changed;
}

// The keyring when the session has one, after the file's entries have moved into it.
bool useKeyring() {
  if (!keyringAvailable()) return false;
  std::vector<StoredCredential> inFile;
  const bool toMove = readStore(inFile) == ERROR_SUCCESS && !inFile.empty();
  wipeSecrets(inFile);
  if (toMove) {
    const uint32_t moved = updateStore(applyMoveToKeyring, nullptr);
    if (moved != ERROR_SUCCESS) OutputDebugStringA("[credentials] the store file could not be emptied into the keyring\n");
  }
  return true;
}

}  // namespace

uint32_t readStored(const std::string& target, uint32_t type, StoredCredential& out) {
  if (useKeyring()) return keyringRead(target, type, out);
  std::vector<StoredCredential> stored;
  const uint32_t read = readStore(stored);
  if (read != ERROR_SUCCESS) return read;
  auto it = findCredential(stored, target, type);
  const bool found = it != stored.end();
  if (found) out = *it;
  wipeSecrets(stored);
  return found ? ERROR_SUCCESS : static_cast<uint32_t>(ERROR_NOT_FOUND);
}

uint32_t writeStored(StoredCredential entry, bool preserveBlob) {
  if (useKeyring()) {
    if (preserveBlob) {
      StoredCredential present;
      const uint32_t found = keyringRead(entry.targetName, entry.type, present);
      if (found != ERROR_SUCCESS) return found;
      entry.blob = present.blob;
    }
    return keyringWrite(entry);
  }
  FileWrite request{entry, preserveBlob};
  const uint32_t written = updateStore(applyWrite, &request);
  if (written != ERROR_SUCCESS) return written;
  return preserveBlob && !request.found ? static_cast<uint32_t>(ERROR_NOT_FOUND) : ERROR_SUCCESS;
}

uint32_t removeStored(const std::string& target, uint32_t type) {
  if (useKeyring()) return keyringDelete(target, type);
  FileRemove request{target, type};
  const uint32_t removed = updateStore(applyRemove, &request);
  if (removed != ERROR_SUCCESS) return removed;
  return request.found ? ERROR_SUCCESS : static_cast<uint32_t>(ERROR_NOT_FOUND);
}

}  // namespace credentials
}  // namespace platform
