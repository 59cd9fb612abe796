/*
 * Finds the TAP adapters and the names of network connections in the registry, and matches the two
 * by GUID. Both list functions walk the subkeys of one key through for_each_subkey and build a
 * linked list in the caller's arena. tap_device_guid then works on those lists alone, without
 * touching the registry: it picks an adapter by position and looks up its connection name.
 */
#include "tunproxy/tap_adapter.h"

#include <windows.h>

#include <cstring>

#include "tunproxy/log.h"
#include "tunproxy/text_format.h"

namespace {

constexpr char ADAPTER_KEY[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Subkeys here are named by connection GUID, the same text an adapter holds in NetCfgInstanceId;
// that is what joins the two lists.
constexpr char NETWORK_CONNECTIONS_KEY[] =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr char TAP_COMPONENT_ID[] = "tap0901";

// Key paths, subkey names and values are read into buffers of this size.
constexpr int REGISTRY_TEXT_SIZE = 256;
// Size of the GUID copy that tap_device_guid returns, terminator included.
constexpr int GUID_TEXT_SIZE = 256;

// Scan problems of a single subkey: logged and skipped.
constexpr uint32_t SUBKEY_TRACE = 0x4600008b;

// Reads a string value, always terminated inside the buffer whatever the registry holds.
bool read_string(HKEY key, const char* name, char* out, DWORD size) {
  DWORD type = 0;
  // One byte is held back for the terminator, because the registry may store a string without one.
  // A value that does not fit fails the query and reads as missing.
  DWORD length = size - 1;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(out), &length);
  // Only REG_SZ counts as a string. The output is emptied on failure, so the buffer can be read
  // either way.
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    out[0] = '\0';
    return false;
  }
  out[length < size ? length : size - 1] = '\0';
  return true;
}

// The wide value converted to UTF-8 in the arena, or none.
const char* read_wide_string_utf8(HKEY key, const wchar_t* name, mem_arena* arena) {
  WCHAR data[REGISTRY_TEXT_SIZE];
  DWORD type = 0;
  // The length is in bytes, with room for one wide terminator held back.
  DWORD length = sizeof(data) - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &length);
  if (status != ERROR_SUCCESS || type != REG_SZ) return nullptr;
  // Bytes become an index: LAN stored with its terminator is 8 bytes, so index 4 is written, just
  // past the stored one. The longest value, 510 bytes, gives 255, the last element.
  data[length / sizeof(WCHAR)] = L'\0';
  // First call measures, second converts. With -1 as input length the size includes the
  // terminator.
  const int size = WideCharToMultiByte(CP_UTF8, 0, data, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return nullptr;
  auto* text = static_cast<char*>(arena_alloc(arena, static_cast<size_t>(size)));
  WideCharToMultiByte(CP_UTF8, 0, data, -1, text, size, nullptr, nullptr);
  return text;
}

// Calls visit with every subkey name of key_path; false when the key itself cannot be
// opened or enumerated (fatal: the scan ends there).
template <typename Visit>
bool for_each_subkey(const char* key_path, Visit visit) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    ENGINE_LOG(M_FATAL, "Error opening registry key: %s", key_path);
    return false;
  }
  bool complete = true;
  for (DWORD i = 0;; ++i) {
    char name[REGISTRY_TEXT_SIZE];
    // Reset on every pass, because the call overwrites it with the length of the name it returned.
    DWORD length = sizeof(name);
    const LSTATUS status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      // Retrying the same index would fail the same way: the scan ends with what it has.
      ENGINE_LOG(M_FATAL, "Error enumerating registry subkeys of key: %s", key_path);
      complete = false;
      break;
    }
    // The name is valid only during this call; a visitor that keeps it must copy it.
    visit(name);
  }
  RegCloseKey(key);
  return complete;
}

}  // namespace

// Lists the adapters whose ComponentId is exactly TAP_COMPONENT_ID, in registry order. Null means
// that none was found or that the key could not be opened.
const tap_adapter_entry* tap_adapter_list(mem_arena* arena) {
  tap_adapter_entry* first = nullptr;
  tap_adapter_entry** tail = &first;
  for_each_subkey(ADAPTER_KEY, [&](const char* subkey) {
    char unit_path[REGISTRY_TEXT_SIZE];
    format_text(unit_path, sizeof(unit_path), "%s\\%s", ADAPTER_KEY, subkey);
    HKEY unit;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, unit_path, 0, KEY_READ, &unit) != ERROR_SUCCESS) {
      ENGINE_LOG(SUBKEY_TRACE, "Error opening registry key: %s", unit_path);
      // Leaves only this visit; the scan goes on with the next subkey.
      return;
    }
    char component_id[REGISTRY_TEXT_SIZE];
    char instance_id[REGISTRY_TEXT_SIZE];
    const bool has_component = read_string(unit, "ComponentId", component_id, sizeof(component_id));
    if (!has_component) ENGINE_LOG(SUBKEY_TRACE, "Error opening registry key: %s\\%s", unit_path, "ComponentId");
    const bool has_instance = read_string(unit, "NetCfgInstanceId", instance_id, sizeof(instance_id));
    if (!has_instance) ENGINE_LOG(SUBKEY_TRACE, "Error opening registry key: %s\\%s", unit_path, "NetCfgInstanceId");
    if (has_component && has_instance && strcmp(component_id, TAP_COMPONENT_ID) == 0) {
      auto* entry = static_cast<tap_adapter_entry*>(arena_alloc(arena, sizeof(tap_adapter_entry)));
      // instance_id is a local of this visit, so the list needs its own copy.
      entry->guid = string_copy(instance_id, arena);
      *tail = entry;
      // Appending at the tail keeps registry order, which gives device_number its meaning in
      // tap_device_guid.
      tail = &entry->next;
    }
    RegCloseKey(unit);
  });
  return first;
}

// Lists every connection that has a readable name, whatever kind of adapter it belongs to;
// tap_device_guid picks the fitting one by GUID.
const connection_name_entry* network_connection_names(mem_arena* arena) {
  connection_name_entry* first = nullptr;
  connection_name_entry** tail = &first;
  for_each_subkey(NETWORK_CONNECTIONS_KEY, [&](const char* subkey) {
    char connection_path[REGISTRY_TEXT_SIZE];
    format_text(connection_path, sizeof(connection_path), "%s\\%s\\Connection", NETWORK_CONNECTIONS_KEY, subkey);
    HKEY connection;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, connection_path, 0, KEY_READ, &connection) != ERROR_SUCCESS) {
      ENGINE_LOG(SUBKEY_TRACE, "Error opening registry key: %s", connection_path);
      return;
    }
    // Read as wide text so that a name with characters outside the ANSI code page survives as
    // UTF-8.
    const char* name = read_wide_string_utf8(connection, L"Name", arena);
    if (name == nullptr) {
      ENGINE_LOG(SUBKEY_TRACE, "Error opening registry key: %s\\%s\\%s", NETWORK_CONNECTIONS_KEY, subkey, "Name");
    } else {
      auto* entry = static_cast<connection_name_entry*>(arena_alloc(arena, sizeof(connection_name_entry)));
      entry->name = name;
      // The subkey name is the connection's GUID. It sits in a buffer of for_each_subkey and is
      // copied; name is already in the arena.
      entry->guid = string_copy(subkey, arena);
      *tail = entry;
      tail = &entry->next;
    }
    RegCloseKey(connection);
  });
  return first;
}

// Returns an arena copy of the GUID of the adapter at device_number, counted from 0, or null past
// the end of the list. actual_name may be null when only the GUID matters.
const char* tap_device_guid(int device_number, char* actual_name, int actual_name_size,
                            const tap_adapter_entry* adapters, const connection_name_entry* names, mem_arena* arena) {
  ENGINE_ASSERT_TEXT(device_number >= 0, "device_number >= 0");
  if (adapters == nullptr || device_number < 0) return nullptr;
  if (actual_name != nullptr) {
    ENGINE_ASSERT_TEXT(actual_name_size > 0, "actual_name_size > 0");
    // Emptied before the search, so a device_number past the end leaves an empty name, not old
    // text.
    if (actual_name_size > 0) actual_name[0] = '\0';
  }
  const tap_adapter_entry* adapter = adapters;
  // device_number 2 follows two links; in a list of two adapters that ends at null.
  for (int i = 0; i < device_number && adapter != nullptr; ++i) adapter = adapter->next;
  if (adapter == nullptr) return nullptr;

  if (actual_name != nullptr && actual_name_size > 0) {
    // An adapter without a matching connection is named by its GUID.
    const char* name = adapter->guid;
    for (const connection_name_entry* n = names; n != nullptr; n = n->next) {
      if (strcmp(n->guid, adapter->guid) == 0) {
        name = n->name;
        break;
      }
    }
    // Names come from the registry: a long one is cut, never written past the buffer.
    format_text(actual_name, static_cast<size_t>(actual_name_size), "%s", name);
  }
  auto* guid = static_cast<char*>(arena_alloc(arena, GUID_TEXT_SIZE));
  format_text(guid, GUID_TEXT_SIZE, "%s", adapter->guid);
  return guid;
}
