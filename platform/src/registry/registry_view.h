// A snapshot of the registry as this system has it: the network adapter class key with one
// subkey per TUN device, the network connection keys with each device's name, and what
// the model added or hid.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace registry_view {

struct key_node {
  std::string name;
  std::string path;  // from HKEY_LOCAL_MACHINE, as the snapshot spells it
  std::vector<std::pair<std::string, std::string>> values;  // name, text (REG_SZ)
  std::vector<std::unique_ptr<key_node>> subkeys;           // in enumeration order

  key_node* find(const std::string& subkey_name) const;
  const std::string* value(const std::string& value_name) const;
};

constexpr char kAdapterClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr char kNetworkKey[] = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The root node is HKEY_LOCAL_MACHINE itself (an empty path).
std::shared_ptr<key_node> snapshot();

// Splits a key path at backslashes, leaving out empty parts.
std::vector<std::string> split_path(const std::string& path);

}  // namespace registry_view
