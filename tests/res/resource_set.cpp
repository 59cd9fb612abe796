/*
 * Answers which file holds a resource, from a list read once into an ordered map. Types and names
 * are upper-cased both on storing and on asking, while the module is matched as written. The first
 * get() reads the list for all later callers; has(), path() and keys() read that map, and
 * loadXml() turns an empty answer from path() or a parse error into a failure of the running test.
 */
#include "resource_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <tuple>

bool ResourceKey::operator<(const ResourceKey& o) const {
  return std::tie(module, type, name) < std::tie(o.module, o.type, o.name);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void splitReference(const std::string& ref, std::string& type, std::string& name) {
  // ref must not be the same string as type, because type is written before the name is cut from
  // ref.
  size_t colon = ref.find(':');
  if (colon == std::string::npos) {
    type.clear();
    name = ref;
  } else {
    type = ref.substr(0, colon);
    name = ref.substr(colon + 1);
  }
}

const ResourceSet& ResourceSet::get() {
  static const ResourceSet set = [] {
    ResourceSet s;
    std::ifstream in(HARLUNE_RESOURCE_LIST);
    std::string line;
    while (std::getline(in, line)) {
      size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
      if (c == std::string::npos) continue;
      // For "app|layout|main|a/b.xml" the bars stand at 3, 10 and 15, which gives the key app,
      // LAYOUT, MAIN and the file a/b.xml. A later line with the same key replaces the earlier
      // one.
      s.files_[{line.substr(0, a), upper(line.substr(a + 1, b - a - 1)), upper(line.substr(b + 1, c - b - 1))}] =
          line.substr(c + 1);
    }
    return s;
  }();
  return set;
}

bool ResourceSet::has(const std::string& module, const std::string& type, const std::string& name) const {
  return files_.count({module, upper(type), upper(name)}) != 0;
}

std::string ResourceSet::path(const std::string& module, const std::string& type, const std::string& name) const {
  auto it = files_.find({module, upper(type), upper(name)});
  return it == files_.end() ? std::string() : it->second;
}

bool ResourceSet::loadXml(const std::string& module, const std::string& type, const std::string& name,
                          pugi::xml_document& doc) const {
  std::string file = path(module, type, name);
  if (file.empty()) {
    ADD_FAILURE() << "no resource " << module << " " << type << ":" << name;
    return false;
  }
  pugi::xml_parse_result result = doc.load_file(file.c_str(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    ADD_FAILURE() << file << ": " << result.description() << " at offset " << result.offset;
    return false;
  }
  return true;
}

std::vector<ResourceKey> ResourceSet::keys() const {
  std::vector<ResourceKey> out;
  for (const auto& entry : files_) out.push_back(entry.first);
  return out;
}
