/*
 * Keeps a process-wide list of changes to the registry and replays it on each snapshot. Callers
 * record added values, hidden keys and failures; the view then calls apply_model on a freshly
 * built tree, while the API asks failure_of before it answers. One mutex guards all three
 * collections. Changes to content show in snapshots built afterwards, but a failure also acts on
 * keys that are already open.
 */
#include "registry_model.h"
#include <platform/never_destroyed.h>

#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "registry_view.h"

namespace registry_model {
namespace {

// Keys are compared by their parts, so "A\\B" and "a\\b\\" name the same key.
std::string normal_path(const std::string& path) {
  // Folds the letters a to z only; other bytes must match exactly.
  std::string out;
  for (const std::string& part : registry_view::split_path(path)) {
    if (!out.empty()) out += '\\';
    for (char c : part) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return out;
}

// The path stays as the caller spelled it, because its parts become the names of new keys.
struct added_value {
  std::string key_path;
  std::string value_name;
  std::string text;
};

// The lock is not recursive, so code that holds it must not call the public functions below.
// Hidden keys and failures are stored under normalised paths.
struct model {
  std::mutex lock;
  std::vector<added_value> values;
  std::set<std::string> removed;
  std::map<std::pair<std::string, operation>, LSTATUS> failures;
};

model& the_model() {
  static platform::NeverDestroyed<model> m;
  return m.get();
}

}  // namespace

void set_string(const std::string& key_path, const std::string& value_name, const std::string& text) {
  std::lock_guard<std::mutex> g(the_model().lock);
  // Appended without looking for an earlier entry; replaying in order makes the last text win.
  the_model().values.push_back({key_path, value_name, text});
}

void remove_key(const std::string& key_path) {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().removed.insert(normal_path(key_path));
}

void fail(const std::string& key_path, operation op, LSTATUS error) {
  std::lock_guard<std::mutex> g(the_model().lock);
  const auto key = std::make_pair(normal_path(key_path), op);
  if (error == ERROR_SUCCESS) {
    the_model().failures.erase(key);
  } else {
    the_model().failures[key] = error;
  }
}

LSTATUS failure_of(const std::string& key_path, operation op) {
  std::lock_guard<std::mutex> g(the_model().lock);
  auto it = the_model().failures.find(std::make_pair(normal_path(key_path), op));
  return it == the_model().failures.end() ? ERROR_SUCCESS : it->second;
}

void reset() {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().values.clear();
  the_model().removed.clear();
  the_model().failures.clear();
}

// Applied by the view to every snapshot it builds.
void apply_model(registry_view::key_node* root) {
  std::lock_guard<std::mutex> g(the_model().lock);
  for (const added_value& added : the_model().values) {
    registry_view::key_node* node = root;
    for (const std::string& part : registry_view::split_path(added.key_path)) {
      registry_view::key_node* next = node->find(part);
      if (next == nullptr) {
        auto child = std::make_unique<registry_view::key_node>();
        child->name = part;
        child->path = node->path.empty() ? part : node->path + "\\" + part;
        // Taken before the move. Sorting moves the owning pointers, not the nodes, so this one
        // remains valid.
        next = child.get();
        node->subkeys.push_back(std::move(child));
        // Subkeys enumerate in name order, as the adapter class numbers them.
        std::stable_sort(node->subkeys.begin(), node->subkeys.end(),
                         [](const std::unique_ptr<registry_view::key_node>& a,
                            const std::unique_ptr<registry_view::key_node>& b) {
                           return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
                         });
      }
      node = next;
    }
    bool replaced = false;
    // A value the view made itself is overwritten here too, whatever its letter case, and keeps
    // its place in the list.
    for (auto& value : node->values) {
      if (strcasecmp(value.first.c_str(), added.value_name.c_str()) == 0) {
        value.second = added.text;
        replaced = true;
      }
    }
    if (!replaced) node->values.emplace_back(added.value_name, added.text);
  }
  // Removal comes after all additions, so a hidden key stays hidden even when a value is added
  // below it later; reset brings it back.
  for (const std::string& removed : the_model().removed) {
    std::vector<std::string> parts = registry_view::split_path(removed);
    // An empty path would mean the root, which has no parent to be removed from.
    if (parts.empty()) continue;
    registry_view::key_node* parent = root;
    // Stops one part short, at the parent: for A\B\C it walks A and B, then erases C there with
    // its whole subtree.
    for (size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
      parent = parent->find(parts[i]);
    }
    if (parent == nullptr) continue;
    auto& subkeys = parent->subkeys;
    subkeys.erase(std::remove_if(subkeys.begin(), subkeys.end(),
                                 [&](const std::unique_ptr<registry_view::key_node>& k) {
                                   return strcasecmp(k->name.c_str(), parts.back().c_str()) == 0;
                                 }),
                  subkeys.end());
  }
}

}  // namespace registry_model
