/*
 * Looks up XML attributes and elements by wide-character name, converts their text from UTF-8, and
 * attaches a DWORD to nodes and attributes. The words live in one mutex-guarded table for the
 * whole process, keyed by the addresses of pugixml's internal objects. Entries must therefore go
 * before a document frees those objects, which SXmlDoc sees to on destruction and before a load.
 * Lookups ignore case and return an empty handle when nothing matches.
 */
#include "SXml.h"


#include <cstring>
#include <mutex>
#include <unordered_map>

#include "SStringConvert.h"

namespace LOOM {

namespace {

class UserWords {
public:
    DWORD Get(const void* key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = words_.find(key);
        return it == words_.end() ? 0 : it->second;
    }

    void Set(const void* key, DWORD word) {
        if (!key) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Zero and no entry mean the same: storing 0 removes the entry, and Get returns 0 for a
        // missing one.
        if (word) words_[key] = word;
        else words_.erase(key);
    }

    void Forget(const pugi::xml_node& root) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Saves walking the whole tree when no words are stored.
        if (words_.empty()) return;
        ForgetLocked(root);
    }

private:
    // Walked with the tree's own links: documents may nest deeper than the stack allows calls.
    void ForgetLocked(const pugi::xml_node& root) {
        pugi::xml_node node = root;
        for (;;) {
            words_.erase(node.internal_object());
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                words_.erase(a.internal_object());
            }
            // Goes down to the first child, otherwise on to the next sibling, climbing until one
            // exists. The climb stops at root, so siblings of root keep their words.
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node != root && !node.next_sibling()) node = node.parent();
            if (node == root) return;
            node = node.next_sibling();
        }
    }

    std::mutex mutex_;
    std::unordered_map<const void*, DWORD> words_;
};

UserWords& Words() {
    static UserWords words;
    return words;
}

TStringT<wchar_t> Widen(const char* text) { return ConvertMultiByteToWide(TStringT<char>(text), CP_UTF8); }

TStringT<char> Narrow(const wchar_t* text) { return ConvertWideToMultiByte(TStringT<wchar_t>(text), CP_UTF8); }

}  // namespace

DWORD GetXmlUserData(const pugi::xml_attribute& attr) { return Words().Get(attr.internal_object()); }

void SetXmlUserData(const pugi::xml_attribute& attr, DWORD word) { Words().Set(attr.internal_object(), word); }

DWORD GetXmlUserData(const pugi::xml_node& node) { return Words().Get(node.internal_object()); }

void SetXmlUserData(const pugi::xml_node& node, DWORD word) { Words().Set(node.internal_object(), word); }

void ForgetXmlUserData(const pugi::xml_node& root) {
    if (root) Words().Forget(root);
}

pugi::xml_attribute XmlAttribute(const pugi::xml_node& node, const wchar_t* name) {
    if (!node || !name) return pugi::xml_attribute();
    TStringT<char> key = Narrow(name);
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (_stricmp(a.name(), key) == 0) return a;
    }
    return pugi::xml_attribute();
}

pugi::xml_node XmlChild(const pugi::xml_node& node, const wchar_t* name) {
    if (!node || !name) return pugi::xml_node();
    TStringT<char> key = Narrow(name);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only elements are compared, so text, comments and other node types are passed over.
        if (child.type() == pugi::node_element && _stricmp(child.name(), key) == 0) return child;
    }
    return pugi::xml_node();
}

pugi::xml_node XmlNextSibling(const pugi::xml_node& node, const wchar_t* name) {
    if (!node || !name) return pugi::xml_node();
    TStringT<char> key = Narrow(name);
    for (pugi::xml_node next = node.next_sibling(); next; next = next.next_sibling()) {
        if (next.type() == pugi::node_element && _stricmp(next.name(), key) == 0) return next;
    }
    return pugi::xml_node();
}

TStringT<wchar_t> XmlName(const pugi::xml_attribute& attr) { return Widen(attr.name()); }

TStringT<wchar_t> XmlValue(const pugi::xml_attribute& attr) { return Widen(attr.value()); }

TStringT<wchar_t> XmlName(const pugi::xml_node& node) { return Widen(node.name()); }

TStringT<wchar_t> XmlText(const pugi::xml_node& node) { return Widen(node.text().get()); }

// Runs before the base class destructor frees the tree, while the nodes can still be walked.
SXmlDoc::~SXmlDoc() { ForgetXmlUserData(*this); }

pugi::xml_parse_result SXmlDoc::LoadBuffer(const void* data, size_t size) {
    // Loading frees the old nodes, and new ones may get the same addresses. Words left behind
    // would then turn up on unrelated nodes.
    ForgetXmlUserData(*this);
    return load_buffer(data, size, 0x74, pugi::encoding_utf8);
}

}  // namespace LOOM
