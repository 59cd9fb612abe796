/*
 * Loads the XML documents that hold skins, colours and strings, hands out their skin sections and
 * judges colour texts. The constructor fills the documents; skinSections() and skinsVisibleTo()
 * then read them. The nodes in a SkinSection point into those documents, so the ResourceDocuments
 * object must outlive them.
 */
#include "skin_sections.h"

#include <cctype>
#include <cstdio>

#include "resource_set.h"

ResourceDocuments::ResourceDocuments() {
  const ResourceSet& r = ResourceSet::get();
  // A resource that cannot be found fails the test but does not stop the constructor; child() on
  // the document left empty then gives a null node.
  r.loadXml("app", "VALUES", "SKIN", values);
  r.loadXml("app", "LAYOUT", "XML_LOGIN_WND", login);
  r.loadXml("app", "LAYOUT", "XML_MAINWND", main);
  r.loadXml("sys", "XML", "SYS_XML_SKIN", sys);
  r.loadXml("app", "UIDEF", "XML_INIT", uidef);
  r.loadXml("app", "VALUES", "STRING", strings);
  r.loadXml("app", "VALUES", "COLOR", colors);
}

std::vector<SkinSection> ResourceDocuments::skinSections() const {
  return {{"app", "VALUES:SKIN", values.child("skin")},
          {"app", "XML_LOGIN_WND", login.child("LOOM").child("skin")},
          {"app", "XML_MAINWND", main.child("LOOM").child("skin")},
          {"sys", "SYS_XML_SKIN", sys.child("skin")}};
}

std::set<std::string> ResourceDocuments::skinsVisibleTo(const pugi::xml_document& layout) const {
  std::set<std::string> names;
  for (const pugi::xml_node& section : {values.child("skin"), layout.child("LOOM").child("skin"), sys.child("skin")}) {
    for (pugi::xml_node skin : section.children()) names.insert(skin.attribute("name").value());
  }
  return names;
}

bool parsesAsColor(const std::string& text, const std::set<std::string>& colorNames) {
  if (text.rfind("@color/", 0) == 0) return colorNames.count(text.substr(7)) != 0;
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  unsigned a, b, c, d;
  int n = 0;
  char tail = 0;
  if (t[0] == '#') {
    // Six or eight hexadecimal digits, nothing else.
    if (t.size() != 7 && t.size() != 9) return false;
    for (size_t i = 1; i < t.size(); ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
  }
  // tail takes a character after the closing bracket: "rgb(1,2,3)x" reads four items and sets tail
  // to 'x', so the text is refused, while "rgb(1,2,3)" leaves it 0.
  if (t.rfind("rgba", 0) == 0) n = std::sscanf(t.c_str(), "rgba(%u,%u,%u,%u)%c", &a, &b, &c, &d, &tail);
  else if (t.rfind("rgb", 0) == 0) n = std::sscanf(t.c_str(), "rgb(%u,%u,%u)%c", &a, &b, &c, &tail);
  return (n == 3 || n == 4) && tail == 0;
}
