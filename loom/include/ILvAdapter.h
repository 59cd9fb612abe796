// The list-view adapter interface: how many items a list has, how an item window is filled
// for a position and how big it wants to be; and the observer through which a list view
// hears that the data changed.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "IObjRef.h"
#include "TStringT.h"

namespace LOOM {

class SWindow;

struct ILvDataSetObserver : public IObjRef {
    virtual void OnDataChanged() = 0;
    virtual void OnDataInvalidated() = 0;
    virtual void OnItemChanged(int position) = 0;
    virtual ~ILvDataSetObserver() = default;
};

struct ILvAdapter : public IObjRef {
    // The adapter keeps each observer once, with a reference.
    virtual void AddObserver(ILvDataSetObserver* observer) = 0;
    virtual void RemoveObserver(ILvDataSetObserver* observer) = 0;
    virtual int GetCount() = 0;
    // Fills the item window of a position; an empty item is built from the template.
    virtual void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) = 0;
    // State bits: 1 hover, 4 selected.
    virtual int GetTemplateIndex(int position, DWORD itemState) = 0;
    virtual int GetTemplateCount() = 0;
    virtual SIZE MeasureItem(int position, SWindow* item, const RECT* container) = 0;
    virtual BOOL HasItems() = 0;
    virtual ULONG_PTR GetItemUserData(int position) = 0;
    virtual TStringT<wchar_t> GetItemText(int position) = 0;
    virtual void OnTemplateSet(pugi::xml_node itemTemplate) = 0;
    virtual int MapItemPosition(int position) = 0;
    virtual int GetTemplateIndexOf(int position) = 0;
    virtual ~ILvAdapter() = default;
};

}  // namespace LOOM
