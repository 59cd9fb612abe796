#include "keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace credentials {

const char kKeyringSchemaName[] = "org.harlune.Credential";

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      kKeyringSchemaName,
      SECRET_SCHEMA_NONE,
      {
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"type", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// A socket of the process's own user (root's own bus, never one of the user who started it).
bool ownSocket(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         st.st_uid == geteuid();
}

// Without an address GIO would start a bus of its own (dbus-launch); a session has either
// the address or the user bus's socket. As root the environment may be that of the user who
// started the program: root's secrets go only to a bus of root's, at a path whose socket is root's
// (the runtime folder only as /run/user/0), else to the file store in root's home.
bool sessionBusKnown() {
  const bool root = geteuid() == 0;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') {
    if (!root) return true;
    constexpr char kPath[] = "unix:path=";
    const std::string text = address;
    if (text.compare(0, sizeof kPath - 1, kPath) != 0) return false;
    return ownSocket(text.substr(sizeof kPath - 1, text.find_first_of(",;") - (sizeof kPath - 1)));
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  if (root && std::string(runtime) != "/run/user/0") return false;
  struct stat st;
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void logFailure(const char* what, GError* error) {
  std::string line = std::string("[credentials] keyring: ") + what;
  if (error != nullptr) line += std::string(": ") + error->message;
  line += "\n";
  OutputDebugStringA(line.c_str());
  if (error != nullptr) g_error_free(error);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

GHashTable* attributesOf(const std::string& target, uint32_t type) {
  return secret_attributes_build(schema(), "target", lowerAscii(target).c_str(), "type", static_cast<int>(type),
                                 nullptr);
}

// The service, opened once per process and kept by libsecret; null without one.
SecretService* service() {
  GError* error = nullptr;
  SecretService* found = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (found == nullptr) logFailure("no Secret Service on the session bus", error);
  return found;
}

}  // namespace

bool keyringAvailable() {
  if (!sessionBusKnown()) return false;
  SecretService* secrets = service();
  if (secrets == nullptr) return false;
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  g_object_unref(secrets);
  if (collection == nullptr) {
    if (error != nullptr) logFailure("no default collection", error);
    return false;
  }
  // Unlocking would prompt the user; a locked keyring is treated as none.
  const bool unlocked = !secret_collection_get_locked(collection);
  g_object_unref(collection);
  return unlocked;
}

uint32_t keyringRead(const std::string& target, uint32_t type, StoredCredential& out) {
  SecretService* secrets = service();
  if (secrets == nullptr) return ERROR_NO_SUCH_LOGON_SESSION;
  GHashTable* attributes = attributesOf(target, type);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(secrets, schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(secrets);
  if (error != nullptr) {
    logFailure("lookup failed", error);
    return ERROR_NO_SUCH_LOGON_SESSION;
  }
  if (value == nullptr) return ERROR_NOT_FOUND;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Every plaintext copy made on the way is wiped before it is freed.
  std::vector<StoredCredential> entries;
  std::string encoded(bytes, length);
  const bool decoded = decodeStore(encoded, entries) && entries.size() == 1;
  explicit_bzero(&encoded[0], encoded.size());
  secret_value_unref(value);
  if (!decoded) {
    wipeSecrets(entries);
    logFailure("an item of ours does not hold a credential", nullptr);
    return ERROR_NOT_FOUND;
  }
  out = entries.front();
  wipeSecrets(entries);
  return ERROR_SUCCESS;
}

uint32_t keyringWrite(const StoredCredential& entry) {
  SecretService* secrets = service();
  if (secrets == nullptr) return ERROR_NO_SUCH_LOGON_SESSION;
  std::vector<StoredCredential> one;
  one.reserve(1);
  one.push_back(entry);
  std::string bytes = encodeStore(one);
  wipeSecrets(one);
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  explicit_bzero(&bytes[0], bytes.size());
  GHashTable* attributes = attributesOf(entry.targetName, entry.type);
  const std::string label = "Harlune: " + entry.targetName;
  GError* error = nullptr;
  const gboolean stored = secret_service_store_sync(secrets, schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value, nullptr, &error);
  g_hash_table_unref(attributes);
  secret_value_unref(value);
  g_object_unref(secrets);
  if (!stored) {
    logFailure("storing failed", error);
    return ERROR_NO_SUCH_LOGON_SESSION;
  }
  return ERROR_SUCCESS;
}

uint32_t keyringDelete(const std::string& target, uint32_t type) {
  SecretService* secrets = service();
  if (secrets == nullptr) return ERROR_NO_SUCH_LOGON_SESSION;
  GHashTable* attributes = attributesOf(target, type);
  GError* error = nullptr;
  const gboolean removed = secret_service_clear_sync(secrets, schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(secrets);
  if (error != nullptr) {
    logFailure("removing failed", error);
    return ERROR_NO_SUCH_LOGON_SESSION;
  }
  return removed ? ERROR_SUCCESS : ERROR_NOT_FOUND;
}

}  // namespace credentials
}  // namespace platform
