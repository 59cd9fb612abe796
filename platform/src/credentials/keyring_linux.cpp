#include "keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <platform/root_environment.h>

#include <cctype>
#include <cerrno>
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

void logFailure(const char* what, GError* error) {
  std::string line = std::string("[credentials] keyring: ") + what;
  if (error != nullptr) line += std::string(": ") + error->message;
  line += "\n";
  OutputDebugStringA(line.c_str());
  if (error != nullptr) g_error_free(error);
}

// A socket of the process's own user (root's own bus, never one of the user who started it).
bool ownSocket(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         st.st_uid == geteuid();
}

// Without an address GIO would start a bus of its own (dbus-launch); a session has either the
// address or the user bus's socket in the runtime folder. As root the environment may be that
// of the user who started the program: the address must be exactly one `unix:path=` of a socket
// of root's (in a list, GIO falls through to whatever entry follows one that fails).
bool sessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') {
    if (geteuid() != 0) return true;
    constexpr char kPath[] = "unix:path=";
    const std::string text = address;
    if (text.compare(0, sizeof kPath - 1, kPath) != 0 || text.find(';') != std::string::npos) {
      logFailure("as root only one unix:path= address of root's is used as the session bus", nullptr);
      return false;
    }
    return ownSocket(text.substr(sizeof kPath - 1, text.find(',') - (sizeof kPath - 1)));
  }
  const std::string runtime = platform::runtimeFolder();
  if (runtime.empty()) return false;
  struct stat st;
  return stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whose the bus is, told by the daemon at the other end of the socket GIO actually connected
// (its credentials, which the kernel keeps), not by the address that led there: secrets go only
// to a bus of the process's own user or root's.
bool trustedBus(GDBusConnection* bus) {
  GIOStream* stream = g_dbus_connection_get_stream(bus);
  GSocket* socket =
      G_IS_SOCKET_CONNECTION(stream) ? g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)) : nullptr;
  if (socket == nullptr || g_socket_get_family(socket) != G_SOCKET_FAMILY_UNIX) {
    logFailure("the session bus is not a local socket whose owner can be told; it is not used", nullptr);
    return false;
  }
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (getsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    const std::string why = std::string("the session bus's owner cannot be told (") + std::strerror(errno) + ")";
    logFailure((why + "; it is not used").c_str(), nullptr);
    return false;
  }
  if (!platform::trustedPeer(peer.uid)) {
    logFailure(("the session bus is user " + std::to_string(peer.uid) + "'s; it is not used").c_str(), nullptr);
    return false;
  }
  return true;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

GHashTable* attributesOf(const std::string& target, uint32_t type) {
  return secret_attributes_build(schema(), "target", lowerAscii(target).c_str(), "type", static_cast<int>(type),
                                 nullptr);
}

// The service, opened once per process and kept by libsecret; null without one, or when the bus
// it is on is not one to trust. The bus judged is held while the service is found, so that the
// service's is that same connection.
SecretService* service() {
  if (!sessionBusKnown()) return nullptr;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    logFailure("no session bus", error);
    return nullptr;
  }
  SecretService* found = nullptr;
  if (trustedBus(bus)) {
    found = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (found == nullptr) {
      logFailure("no Secret Service on the session bus", error);
    } else if (g_dbus_proxy_get_connection(G_DBUS_PROXY(found)) != bus) {
      logFailure("the Secret Service is on another connection than the bus judged; it is not used", nullptr);
      g_object_unref(found);
      found = nullptr;
    }
  }
  g_object_unref(bus);
  return found;
}

}  // namespace

bool keyringAvailable() {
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
