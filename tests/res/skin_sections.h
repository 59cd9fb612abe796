// The skin sections of the resources and the style classes, as the skin pools and style pools
// would see them: the UI definition's values, each layout's own section, the system library's.
#pragma once

#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

struct SkinSection {
  std::string module;  // where its images come from
  std::string where;   // for messages
  pugi::xml_node node;
};

struct ResourceDocuments {
  pugi::xml_document values, login, main, sys, uidef, strings, colors;
  ResourceDocuments();
  std::vector<SkinSection> skinSections() const;
  // Skin names a layout can use: its own, the UI definition's, the system library's.
  std::set<std::string> skinsVisibleTo(const pugi::xml_document& layout) const;
};

// A colour as the UI definitions parse it; "@color/" names must exist in the colour table.
bool parsesAsColor(const std::string& text, const std::set<std::string>& colorNames);
