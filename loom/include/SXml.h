// The framework's thin layer over the XML parser: name look-ups that ignore case, wide texts,
// and one 32-bit user-data word per element and attribute (0 after parsing). The words live
// beside the tree, so documents whose nodes may carry them are SXmlDoc objects, which forget
// their words when they are reloaded or destroyed.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "TStringT.h"

namespace LOOM {

DWORD GetXmlUserData(const pugi::xml_attribute& attr);
void SetXmlUserData(const pugi::xml_attribute& attr, DWORD word);
DWORD GetXmlUserData(const pugi::xml_node& node);
void SetXmlUserData(const pugi::xml_node& node, DWORD word);
// Drops the words of a subtree (before its nodes are removed or reused).
void ForgetXmlUserData(const pugi::xml_node& root);

// Look-ups by name without regard to case.
pugi::xml_attribute XmlAttribute(const pugi::xml_node& node, const wchar_t* name);
pugi::xml_node XmlChild(const pugi::xml_node& node, const wchar_t* name);
pugi::xml_node XmlNextSibling(const pugi::xml_node& node, const wchar_t* name);

// Names and values as wide text (empty when absent).
TStringT<wchar_t> XmlName(const pugi::xml_attribute& attr);
TStringT<wchar_t> XmlValue(const pugi::xml_attribute& attr);
TStringT<wchar_t> XmlName(const pugi::xml_node& node);
TStringT<wchar_t> XmlText(const pugi::xml_node& node);

class SXmlDoc : public pugi::xml_document {
public:
    SXmlDoc() = default;
    ~SXmlDoc();

    // Parses UTF-8 bytes with the framework's options (0x74).
    pugi::xml_parse_result LoadBuffer(const void* data, size_t size);
};

}  // namespace LOOM
