// The resources the build packs, read from the list the build writes: (module, type, name) -> file.
// Types and names match without regard to case, as the program looks them up.
#pragma once

#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

struct ResourceKey {
  std::string module;  // "app" or "sys"
  std::string type;    // upper case
  std::string name;    // upper case
  bool operator<(const ResourceKey& o) const;
};

class ResourceSet {
 public:
  static const ResourceSet& get();

  bool has(const std::string& module, const std::string& type, const std::string& name) const;
  // The file of a resource; empty when there is none.
  std::string path(const std::string& module, const std::string& type, const std::string& name) const;
  // Parses an XML resource; fails the calling test when it is missing or malformed.
  bool loadXml(const std::string& module, const std::string& type, const std::string& name,
               pugi::xml_document& doc) const;
  std::vector<ResourceKey> keys() const;

 private:
  std::map<ResourceKey, std::string> files_;
};

std::string upper(std::string text);
// A "type:name" reference split at its first colon; empty type when there is no colon.
void splitReference(const std::string& ref, std::string& type, std::string& name);
