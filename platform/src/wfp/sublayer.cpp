// A model over nftables: a sublayer is a table of its own that holds no rules. It outlives
// the sessions that use it, and another process finds it by its key; its comment keeps its
// weight, flags and display texts.
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_text.h"
#include "engine.h"

namespace platform {

namespace {

// Both texts share one nft comment, which nft limits to 128 bytes. Weight and flags with their
// spaces take at most 17 characters, so two texts of 48 and the bar between them come to 114.
constexpr size_t kTextBytes = 48;

// Returns the text between the first pair of quotes after the tag, or an empty string when the
// table has no comment. FwpmSubLayerGetByKey0 then finds no numbers in it and reports the sublayer
// as not found.
std::string quotedComment(const std::string& listing) {
  const std::string tag = "comment \"";
  size_t at = listing.find(tag);
  if (at == std::string::npos) return std::string();
  at += tag.size();
  size_t end = listing.find('"', at);
  return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

}  // namespace platform

using platform::EngineObject;

DWORD WINAPI FwpmSubLayerAdd0(HANDLE engineHandle, const FWPM_SUBLAYER0* subLayer, PSECURITY_DESCRIPTOR) {
  DWORD error = ERROR_SUCCESS;
  platform::Ref<EngineObject> engine = platform::engineFor(engineHandle, &error);
  if (!engine) return error;
  if (subLayer == nullptr) return FWP_E_NULL_POINTER;
  // A sublayer of a dynamic session would have to go with the session; none is needed.
  if (engine->dynamic()) return ERROR_NOT_SUPPORTED;
  GUID key = subLayer->subLayerKey;
  if (key == GUID{}) CoCreateGuid(&key);
  char head[32];
  snprintf(head, sizeof(head), "%u %u ", static_cast<unsigned>(subLayer->weight), static_cast<unsigned>(subLayer->flags));
  // Weight 256, flags 1, name "A" and description "B" are stored as "256 1 A|B".
  // FwpmSubLayerGetByKey0 parses this form, so the two must change together.
  const std::string comment = head + platform::commentText(subLayer->displayData.name, platform::kTextBytes) + "|" +
                              platform::commentText(subLayer->displayData.description, platform::kTextBytes);
  std::lock_guard<std::mutex> g(engine->lock());
  if (!engine->nft()) return ERROR_INVALID_HANDLE;
  // "create" fails where the table exists already, which NftSession::run reports as
  // FWP_E_ALREADY_EXISTS; "add" would succeed without a word and hide the duplicate.
  return engine->nft()->run("create table inet " + platform::sublayerTable(key) + " { comment \"" + comment + "\"; }");
}

DWORD WINAPI FwpmSubLayerDeleteByKey0(HANDLE engineHandle, const GUID* key) {
  DWORD error = ERROR_SUCCESS;
  platform::Ref<EngineObject> engine = platform::engineFor(engineHandle, &error);
  if (!engine) return error;
  if (key == nullptr) return FWP_E_NULL_POINTER;
  std::lock_guard<std::mutex> g(engine->lock());
  if (!engine->nft()) return ERROR_INVALID_HANDLE;
  DWORD status = engine->nft()->run("delete table inet " + platform::sublayerTable(*key));
  // The session knows only that something was not found; here that can be named as the sublayer.
  return status == FWP_E_NOT_FOUND ? FWP_E_SUBLAYER_NOT_FOUND : status;
}

DWORD WINAPI FwpmSubLayerGetByKey0(HANDLE engineHandle, const GUID* key, FWPM_SUBLAYER0** subLayer) {
  DWORD error = ERROR_SUCCESS;
  platform::Ref<EngineObject> engine = platform::engineFor(engineHandle, &error);
  if (!engine) return error;
  if (key == nullptr || subLayer == nullptr) return FWP_E_NULL_POINTER;
  std::string listing;
  {
    // The lock covers just the use of the shared nft session. The listing is this call's own copy,
    // so parsing it needs no lock.
    std::lock_guard<std::mutex> g(engine->lock());
    if (!engine->nft()) return ERROR_INVALID_HANDLE;
    DWORD status = engine->nft()->run("list table inet " + platform::sublayerTable(*key), &listing);
    if (status != ERROR_SUCCESS) return status == FWP_E_NOT_FOUND ? FWP_E_SUBLAYER_NOT_FOUND : status;
  }
  const std::string comment = platform::quotedComment(listing);
  unsigned weight = 0, flags = 0;
  int consumed = 0;
  // sscanf does not count %n in its result, so 2 means that both numbers were read. For "256 1
  // A|B", `consumed` becomes 6 and the texts are "A|B". A table whose comment does not begin with
  // two numbers is not taken for a sublayer.
  if (sscanf(comment.c_str(), "%u %u %n", &weight, &flags, &consumed) < 2) return FWP_E_SUBLAYER_NOT_FOUND;
  const std::string texts = comment.substr(static_cast<size_t>(consumed));
  const size_t bar = texts.find('|');
  // Without a bar, substr takes everything as the name and the description stays empty.
  const std::wstring name = platform::wideText(texts.substr(0, bar));
  const std::wstring description = platform::wideText(bar == std::string::npos ? "" : texts.substr(bar + 1));

  // One block, released by FwpmFreeMemory0: the record, then its two texts.
  const size_t size = sizeof(FWPM_SUBLAYER0) + (name.size() + description.size() + 2) * sizeof(wchar_t);
  // calloc leaves the record's remaining fields zero, so those not set below read as null. The 2
  // in the size is for the two terminators.
  auto* block = static_cast<unsigned char*>(calloc(1, size));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* record = reinterpret_cast<FWPM_SUBLAYER0*>(block);
  auto* nameCopy = reinterpret_cast<wchar_t*>(block + sizeof(FWPM_SUBLAYER0));
  // The description starts just past the name's terminator. Both pointers lead into the block
  // itself, so freeing the record frees its texts and neither may be freed alone.
  wchar_t* descriptionCopy = nameCopy + name.size() + 1;
  wmemcpy(nameCopy, name.c_str(), name.size() + 1);
  wmemcpy(descriptionCopy, description.c_str(), description.size() + 1);
  record->subLayerKey = *key;
  record->displayData.name = nameCopy;
  record->displayData.description = descriptionCopy;
  record->flags = flags;
  record->weight = static_cast<UINT16>(weight);
  *subLayer = record;
  return ERROR_SUCCESS;
}
