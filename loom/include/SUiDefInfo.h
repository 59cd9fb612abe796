// One UI definition: the default font, named strings, colours and dimensions, a skin pool,
// a style pool and per-class default attributes, loaded from a "uidef" document.
#pragma once

#include "FontInfo.h"
#include "IObjRef.h"
#include "SNamedValue.h"
#include "SRefPtr.h"

namespace LOOM {

struct IResProvider;
class SSkinPool;
class SStylePool;
class SObjDefAttr;

// The face every font falls back to.
extern const wchar_t kDefaultFontFace[];

class SUiDefInfo : public TObjRefImpl<IObjRef> {
public:
    SUiDefInfo();
    ~SUiDefInfo() override;

    // Fills the definition from the resource "type:name" of the provider; FALSE (with a
    // warning in the log) when it is missing, unparsable or has no "uidef" element.
    BOOL Init(IResProvider* provider, const wchar_t* id);

    virtual void SetSkinPool(SSkinPool* pool);
    virtual SSkinPool* GetSkinPool() const;
    virtual void SetStylePool(SStylePool* pool);
    virtual SStylePool* GetStylePool() const;
    virtual void SetObjDefAttr(SObjDefAttr* defaults);
    virtual SObjDefAttr* GetObjDefAttr() const;
    virtual SNamedColor& GetNamedColor() { return colors_; }
    virtual SNamedString& GetNamedString() { return strings_; }
    virtual SNamedDimension& GetNamedDimension() { return dims_; }
    virtual const FontInfo& GetDefFontInfo() const { return font_; }

private:
    void LoadFont(pugi::xml_node font);
    // The section element, or the root of the document its "src" names.
    pugi::xml_node FetchSection(IResProvider* provider, pugi::xml_node uidef, const wchar_t* name, SXmlDoc& external);

    SSkinPool* skinPool_ = nullptr;
    SStylePool* stylePool_ = nullptr;
    SObjDefAttr* objDefAttr_ = nullptr;
    SNamedColor colors_;
    SNamedString strings_;
    SNamedDimension dims_;
    FontInfo font_;
};

// Whether an installed font has the face.
BOOL FontExists(const wchar_t* face);

}  // namespace LOOM
