// The Win32 registry functions over snapshots of the registry view. A key handle keeps the
// snapshot it was opened in, so that one enumeration sees one consistent set of subkeys.
#include <windows.h>

#include <platform/kernel_object.h>

#include <cstring>
#include <memory>
#include <string>

#include "registry_model.h"
#include "registry_view.h"

using registry_view::key_node;

namespace {


// Access that would change the registry: the view is read only.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// An opened key: the node it stands for and a share in the tree that owns that node. Nodes belong
// to their parents, so the raw pointer is valid just as long as the root is held.
class RegistryKey final : public platform::KernelObject {
 public:
  RegistryKey(std::shared_ptr<key_node> root, key_node* node) : root_(std::move(root)), node_(node) {}
  const key_node* node() const { return node_; }
  const std::shared_ptr<key_node>& root() const { return root_; }

 private:
  std::shared_ptr<key_node> root_;
  key_node* node_;
};

// The same pairing for the length of one call; the node must not be used after root is released.
struct resolved_key {
  std::shared_ptr<key_node> root;
  key_node* node = nullptr;
};

// The key a handle stands for: HKEY_LOCAL_MACHINE at its present state, or an opened key.
LSTATUS resolve(HKEY key, resolved_key* out) {
  if (key == HKEY_LOCAL_MACHINE) {
    // Each call on HKEY_LOCAL_MACHINE builds a new snapshot, so a sequence of calls that must
    // agree should go through an opened key.
    out->root = registry_view::snapshot();
    out->node = out->root.get();
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_USERS || key == HKEY_CURRENT_CONFIG) {
    // Hives this system keeps nothing in.
    return ERROR_FILE_NOT_FOUND;
  }
  platform::Ref<RegistryKey> opened = platform::referenceHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(key));
  if (!opened) return ERROR_INVALID_HANDLE;
  // Sharing the root keeps the node alive even if another thread closes the handle during the
  // call.
  out->root = opened->root();
  out->node = const_cast<key_node*>(opened->node());
  return ERROR_SUCCESS;
}

// Null becomes the empty string, which names the key itself or the unnamed value. The length asked
// for includes the terminator, so L"ab" reports 3 and the string is cut back to 2.
std::string narrow(LPCWSTR text) {
  if (text == nullptr) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

// The counterpart of narrow. It reads up to the first zero character and returns an empty string
// when the conversion fails.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  const int written = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], size);
  out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
  return out;
}

// Shared by both open functions. The result is cleared before any other check, so a failed open
// leaves a null key. An empty subkey has no parts, and then the new handle stands for the base key
// in the same snapshot.
LSTATUS openKey(HKEY base, const std::string& subkey, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // One write bit is enough to refuse, so KEY_ALL_ACCESS is denied too, before the base handle is
  // even looked at.
  if (access & kWriteAccess) return ERROR_ACCESS_DENIED;
  resolved_key from;
  if (LSTATUS status = resolve(base, &from)) return status;
  key_node* node = from.node;
  for (const std::string& part : registry_view::split_path(subkey)) {
    node = node->find(part);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  // Asked after the walk, so a key that does not exist answers ERROR_FILE_NOT_FOUND whatever
  // failure was set for it. The node's path is complete even when the base was an opened key.
  if (LSTATUS status = registry_model::failure_of(node->path, registry_model::operation::open)) return status;
  // Moving the root hands over the ownership without moving the nodes, so the pointer stays good.
  HANDLE h = platform::insertHandle(
      platform::makeRef<RegistryKey>(std::move(from.root), node));
  if (h == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(h);
  return ERROR_SUCCESS;
}

// The name of subkey index, or an error; name_out is filled only on success.
LSTATUS subkeyName(HKEY key, DWORD index, std::string* name_out) {
  resolved_key k;
  if (LSTATUS status = resolve(key, &k)) return status;
  if (LSTATUS status = registry_model::failure_of(k.node->path, registry_model::operation::enumerate)) return status;
  // Indexes start at 0; the first one past the end gives the code that ends a caller's enumeration
  // loop.
  if (index >= k.node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  *name_out = k.node->subkeys[index]->name;
  return ERROR_SUCCESS;
}

// The text is copied out because the snapshot may be freed when this returns.
LSTATUS valueText(HKEY key, const std::string& value_name, std::string* text_out) {
  resolved_key k;
  if (LSTATUS status = resolve(key, &k)) return status;
  if (LSTATUS status = registry_model::failure_of(k.node->path, registry_model::operation::query)) return status;
  const std::string* text = k.node->value(value_name);
  if (text == nullptr) return ERROR_FILE_NOT_FOUND;
  *text_out = *text;
  return ERROR_SUCCESS;
}

// Copies the value's bytes the way RegQueryValueEx reports sizes and short buffers.
LSTATUS deliverValue(const void* bytes, DWORD size, LPDWORD type, LPBYTE data, LPDWORD data_size) {
  // A buffer without a size cannot be filled within bounds. A size without a buffer is a question
  // about the length and succeeds.
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = REG_SZ;
  if (data_size == nullptr) return ERROR_SUCCESS;
  if (data == nullptr) {
    *data_size = size;
    return ERROR_SUCCESS;
  }
  // Sizes are in bytes and include the terminator. The text "tap0901" needs 8: with 7 the buffer
  // stays untouched, the size becomes 8 and the type has already been set.
  if (*data_size < size) {
    *data_size = size;
    return ERROR_MORE_DATA;
  }
  memcpy(data, bytes, size);
  *data_size = size;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return openKey(hKey, lpSubKey != nullptr ? lpSubKey : "", samDesired, phkResult);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return openKey(hKey, narrow(lpSubKey), samDesired, phkResult);
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name;
  if (LSTATUS status = subkeyName(hKey, dwIndex, &name)) return status;
  // On entry the count includes room for the terminator, on return it does not: "0000" needs 5 and
  // reports 4. A short buffer leaves the count as it was, unlike a value query.
  if (*lpcchName <= name.size()) return ERROR_MORE_DATA;
  memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = static_cast<DWORD>(name.size());
  // Nodes carry no class, so a caller who asks gets an empty one.
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  // Nodes carry no write time either; zero stands in for it.
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name;
  if (LSTATUS status = subkeyName(hKey, dwIndex, &name)) return status;
  const std::wstring text = wide(name);
  // Counted in wide characters after conversion, which can differ from the UTF-8 length of the
  // name.
  if (*lpcchName <= text.size()) return ERROR_MORE_DATA;
  memcpy(lpName, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *lpcchName = static_cast<DWORD>(text.size());
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
    lpClass[0] = L'\0';
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::string text;
  if (LSTATUS status = valueText(hKey, lpValueName != nullptr ? lpValueName : "", &text)) return status;
  // The terminator is part of the value, so an empty text is still one byte long.
  return deliverValue(text.c_str(), static_cast<DWORD>(text.size() + 1), lpType, lpData, lpcbData);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::string text;
  if (LSTATUS status = valueText(hKey, narrow(lpValueName), &text)) return status;
  const std::wstring value = wide(text);
  return deliverValue(value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)), lpType, lpData,
                      lpcbData);
}

LSTATUS RegCloseKey(HKEY hKey) {
  // The predefined keys are constants rather than handles opened here, so closing them has nothing
  // to release.
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_USERS ||
      hKey == HKEY_CURRENT_CONFIG) {
    return ERROR_SUCCESS;
  }
  HANDLE h = reinterpret_cast<HANDLE>(hKey);
  // Checks that the handle is a registry key, so that a handle of another kind is not closed by
  // mistake. The reference taken for the check is gone before CloseHandle runs.
  if (!platform::referenceHandleAs<RegistryKey>(h)) return ERROR_INVALID_HANDLE;
  return CloseHandle(h) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
