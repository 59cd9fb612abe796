// Tables of named values of a UI definition (colours, strings, dimensions): one entry per
// child element of a section, named by the element, valued by its "value" attribute, sorted
// by name in UTF-16 order so that names are found by binary search.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include <pugixml.hpp>

#include "ParseColor.h"
#include "SDynArray.h"
#include "SLayoutSize.h"
#include "SUtf16.h"
#include "SXml.h"
#include "TStringT.h"

namespace LOOM {

// Names hold at most 49 UTF-16 units in a 50-character field.
constexpr int kMaxValueNameLength = 49;

template <class TValue, bool (*Parse)(const wchar_t*, TValue&)>
class SNamedValue {
public:
    struct Entry {
        wchar_t name_[kMaxValueNameLength + 1];
        TValue value_;
    };

    // FALSE for an empty node; else one entry per child element whose value parses (a name
    // too long for the field is left out), sorted by name.
    virtual BOOL Init(pugi::xml_node node) {
        if (!node) return FALSE;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            TStringT<wchar_t> name = XmlName(child);
            if (Utf16Length(name) > kMaxValueNameLength) continue;
            Entry entry;
            std::wmemcpy(entry.name_, name, name.GetLength() + 1);
            if (!Parse(XmlValue(XmlAttribute(child, L"value")), entry.value_)) continue;
            entries_.Add(entry);
        }
        std::stable_sort(entries_.GetData(), entries_.GetData() + entries_.GetCount(),
                         [](const Entry& a, const Entry& b) { return CompareUtf16(a.name_, b.name_) < 0; });
        return TRUE;
    }

    int GetCount() const { return entries_.GetCount(); }
    const Entry& GetEntry(int index) const { return entries_[index]; }

    // The value of the first entry with exactly that name; null when none has it.
    const TValue* Find(const wchar_t* name) const {
        if (!name || Utf16Length(name) > kMaxValueNameLength) return nullptr;
        const Entry* first = entries_.GetData();
        const Entry* last = first + entries_.GetCount();
        const Entry* it = std::lower_bound(first, last, name, [](const Entry& e, const wchar_t* key) {
            return CompareUtf16(e.name_, key) < 0;
        });
        if (it == last || CompareUtf16(it->name_, name) != 0) return nullptr;
        return &it->value_;
    }

protected:
    SDynArray<Entry> entries_;
};

// Strings are taken as they stand.
struct SStringParser {
    static bool Parse(const wchar_t* text, TStringT<wchar_t>& out) {
        out = text;
        return true;
    }
};

// Dimensions are read as layout sizes from 0 px.
struct SDimensionParser {
    static bool Parse(const wchar_t* text, SLayoutSize& out) {
        out = SLayoutSize();
        out.Parse(text);
        return true;
    }
};

class SNamedColor : public SNamedValue<DWORD, ParseColor> {
public:
    // "@color/" and a name: the named colour; other text: a colour literal; kNoColor when
    // neither gives one.
    DWORD Get(const wchar_t* text) const;
};

class SNamedString : public SNamedValue<TStringT<wchar_t>, SStringParser::Parse> {
public:
    // "@string/" and a name: the named string (empty when undefined); other text unchanged.
    TStringT<wchar_t> Get(const wchar_t* text) const;
};

class SNamedDimension : public SNamedValue<SLayoutSize, SDimensionParser::Parse> {
public:
    // "@dim/" and a name: the named size (0 px when undefined); other text parsed as a size.
    SLayoutSize Get(const wchar_t* text) const;
};

}  // namespace LOOM
