/*
 * Builds a registry tree from the TUN devices present now. A snapshot makes the two fixed keys,
 * adds entries for each device and lets the model change the result, then hands the tree to its
 * holder. Lookups compare names without regard to letter case and go one level at a time.
 */
#include "registry_view.h"

#include <strings.h>

#include <cstdio>

#include "tun_inventory.h"

namespace registry_model {
// Declared here because the model's header does not offer it.
void apply_model(registry_view::key_node* root);
}

namespace registry_view {
namespace {

constexpr char kTapComponentId[] = "tap0901";

// Makes the key of that path (and its parents) under root.
key_node* make_key(key_node* root, const std::string& path) {
  // Parts that exist are reused, so calling this twice with one path gives the same node.
  key_node* node = root;
  for (const std::string& part : split_path(path)) {
    key_node* next = node->find(part);
    if (next == nullptr) {
      auto child = std::make_unique<key_node>();
      child->name = part;
      child->path = node->path.empty() ? part : node->path + "\\" + part;
      next = child.get();
      node->subkeys.push_back(std::move(child));
    }
    node = next;
  }
  return node;
}

}  // namespace

// Looks at direct children only. The tree keeps ownership of the node returned.
key_node* key_node::find(const std::string& subkey_name) const {
  for (const auto& key : subkeys) {
    if (strcasecmp(key->name.c_str(), subkey_name.c_str()) == 0) return key.get();
  }
  return nullptr;
}

// The pointer leads into the node's list and is good until that list changes.
const std::string* key_node::value(const std::string& value_name) const {
  for (const auto& v : values) {
    if (strcasecmp(v.first.c_str(), value_name.c_str()) == 0) return &v.second;
  }
  return nullptr;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::shared_ptr<key_node> snapshot() {
  auto root = std::make_shared<key_node>();
  key_node* adapter_class = make_key(root.get(), kAdapterClassKey);
  key_node* network = make_key(root.get(), kNetworkKey);
  std::vector<tap_inventory::tun_adapter> adapters;
  // A namespace whose links cannot be read has no adapters to show.
  if (tap_inventory::list(&adapters) == 0) {
    int number = 0;
    for (const auto& adapter : adapters) {
      char subkey[16];
      // Subkeys are "0000", "0001" and so on, so the order of appending is also name order.
      snprintf(subkey, sizeof(subkey), "%04d", number++);
      key_node* instance = make_key(adapter_class, subkey);
      instance->values.emplace_back("ComponentId", kTapComponentId);
      instance->values.emplace_back("NetCfgInstanceId", adapter.guid);
      // The identifier ties the two branches together: the value under the class key names the
      // subkey under the network key.
      key_node* connection = make_key(network, adapter.guid + "\\Connection");
      connection->values.emplace_back("Name", adapter.name);
    }
  }
  // Last, so that the model can override or hide what the devices produced.
  registry_model::apply_model(root.get());
  return root;
}

}  // namespace registry_view
