#include "SApplication.h"

#include <cwctype>
#include <cwchar>

#include "ApplicationDir.h"
#include "CSimpleWnd.h"
#include "IRealWndHandler.h"
#include "IScriptFactory.h"
#include "ISkinObj.h"
#include "LayeredWindowApi.h"
#include "SDefToolTipFactory.h"
#include "SFontPool.h"
#include "SInterpolator.h"
#include "SLog.h"
#include "SMessageBoxImpl.h"
#include "SNullTranslator.h"
#include "SObjectDefaultRegister.h"
#include "SResourceBudget.h"
#include "SRicheditMenuDef.h"
#include "STextServiceHelper.h"
#include "SScriptTimer.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SStylePool.h"
#include "STimer2.h"
#include "SUiDef.h"
#include "SUtf16.h"
#include "SWindow.h"
#include "SWindowMgr.h"
#include "SXml.h"
#include "ResourceLoaders.h"

namespace LOOM {

namespace {

SApplication* gApplication = nullptr;

// Inner singletons without a class in this program: 7, the window finder (no Part gives it
// an operation).
enum InnerSingleton {
    kUiDef = 0,
    kWindowMgr = 1,
    kTimer2 = 2,
    kScriptTimer = 3,
    kFontPool = 4,
    kStylePoolMgr = 5,
    kSkinPoolMgr = 6,
    kTextServiceHelper = 8,
    kRicheditMenuDef = 9,
    kSimpleWndHelper = 10,
};

}  // namespace

bool SIntParser::Parse(const wchar_t* text, int& out) {
    out = 0;
    if (!text) return true;
    while (std::iswspace(static_cast<wint_t>(*text))) ++text;
    bool negative = *text == L'-';
    if (*text == L'-' || *text == L'+') ++text;
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (*text - L'0');
        if (value > 0x80000000LL) value = 0x80000000LL;  // saturate rather than overflow
    }
    if (negative) value = -value;
    out = value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value);
    return true;
}

int SNamedID::Find(const wchar_t* name) const {
    // A name too long for the table's field is in no entry (the lookup checks the length
    // instead of copying into a fixed buffer).
    const int* value = SNamedValue<int, SIntParser::Parse>::Find(name);
    return value ? *value : 0;
}

SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE module, const wchar_t* hostClassName,
                           ISystemObjectRegister* registrar, BOOL imeApp)
    : renderFactory_(renderFactory), module_(module) {
    gApplication = this;
    InitLayeredWindowApi();
    CreateInnerSingletons(hostClassName, imeApp);
    translator_ = MakeRef<SNullTranslator>();
    toolTipFactory_ = std::make_unique<SDefToolTipFactory>();
    msgLoopFactory_ = MakeRef<SDefMsgLoopFactory>();
    appDir_ = GetApplicationDir(module_);
    msgLoop_ = msgLoopFactory_->CreateMsgLoop();
    if (registrar) {
        registrar->RegisterLayouts(*this);
        registrar->RegisterSkins(*this);
        registrar->RegisterWindows(*this);
        registrar->RegisterInterpolators(*this);
    } else {
        SRefPtr<SObjectDefaultRegister> builtIn = MakeRef<SObjectDefaultRegister>();
        builtIn->RegisterLayouts(*this);
        builtIn->RegisterSkins(*this);
        builtIn->RegisterWindows(*this);
        builtIn->RegisterInterpolators(*this);
    }
}

SApplication::~SApplication() {
    msgLoopFactory_->DestroyMsgLoop(msgLoop_);
    msgLoop_ = nullptr;
    SResProviderMgr::RemoveAll();
    DestroyInnerSingletons();
    appDir_.Empty();
    attrStorageFactory_ = nullptr;
    logSink_ = nullptr;
    msgLoopFactory_ = nullptr;
    toolTipFactory_.reset();
    translator_ = nullptr;
    renderFactory_ = nullptr;
    if (scriptFactory_) scriptFactory_->Release();
    scriptFactory_ = nullptr;
    SetRealWndHandler(nullptr);
    // The factory registry and the providers go with the bases; the pointer last of all.
    SObjectFactoryMgr::RemoveAll();
    if (gApplication == this) gApplication = nullptr;
}

SApplication* SApplication::GetSingletonPtr() { return gApplication; }

namespace {

// The order the inner singletons are made in; they go in the reverse order.
const int kSingletonOrder[] = {kUiDef,       kWindowMgr,    kTimer2,            kScriptTimer,     kFontPool,
                               kSkinPoolMgr, kStylePoolMgr, kTextServiceHelper, kRicheditMenuDef, kSimpleWndHelper};

}  // namespace

void SApplication::CreateInnerSingletons(const wchar_t* hostClassName, BOOL imeApp) {
    singletonOwners_[kUiDef] = std::make_shared<SUiDef>();
    singletonOwners_[kWindowMgr] = std::make_shared<SWindowMgr>();
    singletonOwners_[kTimer2] = std::make_shared<STimer2>();
    singletonOwners_[kScriptTimer] = std::make_shared<SScriptTimer>();
    singletonOwners_[kFontPool] = std::make_shared<SFontPool>(renderFactory_);
    // The skin pools before the style pools.
    singletonOwners_[kSkinPoolMgr] = std::make_shared<SSkinPoolMgr>();
    singletonOwners_[kStylePoolMgr] = std::make_shared<SStylePoolMgr>();
    singletonOwners_[kTextServiceHelper] = std::make_shared<STextServiceHelper>();
    singletonOwners_[kRicheditMenuDef] = std::make_shared<SRicheditMenuDef>();
    singletonOwners_[kSimpleWndHelper] = std::make_shared<CSimpleWndHelper>(module_, hostClassName, imeApp);
    for (int index : kSingletonOrder) singletons_[index] = singletonOwners_[index].get();
}

void SApplication::DestroyInnerSingletons() {
    for (int i = static_cast<int>(sizeof kSingletonOrder / sizeof kSingletonOrder[0]) - 1; i >= 0; --i) {
        const int index = kSingletonOrder[i];
        singletonOwners_[index].reset();
        singletons_[index] = nullptr;
    }
}

IToolTipFactory* SApplication::GetToolTipFactory() const { return toolTipFactory_.get(); }

void* SApplication::GetInnerSingleton(int index) const {
    if (index < 0 || index >= kInnerSingletonCount) return nullptr;
    return singletons_[index];
}

namespace {

// The object of a tag and kind as the interface the caller wants; null (the object given
// back) when the registered class does not have it.
template <class T>
T* CreateAs(SObjectFactoryMgr& mgr, const wchar_t* tag, int kind) {
    IObject* object = mgr.CreateObject(SObjectInfo(tag, kind));
    if (!object) return nullptr;
    if (auto* typed = dynamic_cast<T*>(object)) return typed;
    ReleaseObject(object);
    return nullptr;
}

}  // namespace

SWindow* SApplication::CreateWindowByTag(const wchar_t* tag) { return CreateAs<SWindow>(*this, tag, kObjectKindWindow); }

ISkinObj* SApplication::CreateSkinByTag(const wchar_t* tag) { return CreateAs<ISkinObj>(*this, tag, kObjectKindSkin); }

IInterpolator* SApplication::CreateInterpolatorByTag(const wchar_t* tag) {
    return CreateAs<IInterpolator>(*this, tag, kObjectKindInterpolator);
}

void SApplication::SetTranslator(ITranslatorMgr* translator) { translator_ = translator; }

void SApplication::SetLogManager(ILogSink* sink) { logSink_ = sink; }

void SApplication::SetRealWndHandler(IRealWndHandler* handler) {
    if (handler) handler->AddRef();
    if (realWndHandler_) realWndHandler_->Release();
    realWndHandler_ = handler;
}

HRESULT SApplication::CreateScriptModule(IScriptModule** out) {
    if (!scriptFactory_) return E_FAIL;
    return scriptFactory_->CreateScriptModule(out);
}

int SApplication::NameToId(const TStringT<wchar_t>& name) const { return namedId_.Find(name); }

TStringT<wchar_t>& SApplication::TranslateString(TStringT<wchar_t>& out, const TStringT<wchar_t>& source,
                                                 const wchar_t* context) {
    int needed = translator_ ? translator_->Translate(source, context, nullptr, 0) : 0;
    if (needed <= 0) {
        out = source;
        return out;
    }
    TStringT<wchar_t> result;
    wchar_t* buffer = result.GetBufferOfLength(needed - 1);
    if (!buffer || translator_->Translate(source, context, buffer, needed) <= 0) {
        out = source;
        return out;
    }
    result.CommitBuffer(-1);
    out = result;
    return out;
}

BOOL SApplication::LoadXmlResource(pugi::xml_document& doc, const wchar_t* name, const wchar_t* type) {
    return LoadXmlDocument(name, type, doc, nullptr);
}

BOOL SApplication::LoadXmlDocument(const wchar_t* name, const wchar_t* type, pugi::xml_document& doc,
                                   IResProvider* provider) {
    ForgetXmlUserData(doc);
    size_t size = 0;
    if (!provider) {
        if (IsFileType(type)) {
            size = GetFileResourceSize(name);
        } else {
            provider = GetMatchResProvider(type, name);
            if (!provider) return FALSE;
        }
    }
    if (provider) size = provider->GetRawBufferSize(type, name);
    if (size == 0 || size > 0x7FFFFFFF) return FALSE;
    // Measured before the bytes are copied, counted before they are parsed: work on what does
    // not fit would cost what the bound saves.
    SResourceBudget* budget = SResourceBudget::Current();
    if (budget && !budget->ChargeDocumentBytes(size)) return FALSE;
    TStringT<char> bytes;
    char* buffer = bytes.GetBufferOfLength(static_cast<int>(size));
    if (!buffer) return FALSE;
    // A read that fails (the resource changed under us) must not leave the buffer to be parsed.
    BOOL read = provider ? provider->GetRawBuffer(type, name, buffer, size) : ReadFileResource(name, buffer, size);
    if (!read) return FALSE;
    if (budget && !budget->ChargeElements(buffer, size)) return FALSE;
    if (doc.load_buffer(buffer, size, 0x74, pugi::encoding_utf8).status != pugi::status_ok) return FALSE;
    return !budget || budget->CheckDepth(doc);
}

int SApplication::LoadSystemResources(IResProvider* provider) {
    AddResProvider(provider, nullptr);
    SSkinPool* builtin = SSkinPoolMgr::GetSingletonPtr() ? SSkinPoolMgr::GetSingletonPtr()->GetBuiltinPool() : nullptr;
    // Counted: the skins it builds hold it, to charge the copies they make later.
    SRefPtr<SResourceBudget> budget = MakeRef<SResourceBudget>();
    SXmlDoc skin, menu, box;
    bool hasSkin = false, hasMenu = false, hasBox = false;
    {
        // Everything built from the library is charged to it; its documents come first, so
        // that a library whose documents do not fit decodes none of its images.
        SResourceBudget::Scope charged(budget);
        hasSkin = LoadXmlDocument(L"SYS_XML_SKIN", L"XML", skin, provider);
        hasMenu = LoadXmlDocument(L"SYS_XML_EDITMENU", L"XML", menu, provider);
        hasBox = LoadXmlDocument(L"SYS_XML_MSGBOX", L"XML", box, provider);
        if (hasSkin && !budget->Spent() && builtin) builtin->LoadSkins(XmlChild(skin, L"skin"));
    }
    RemoveResProvider(provider);
    if (budget->Spent()) {
        // Refused as a whole: the program goes on as without the library.
        if (builtin) builtin->RemoveAll();
        LOOM_LOG(kLogWarning, "LOOM::SApplication::LoadSystemResources",
                 "the system resource library is refused: %s; the program goes on without it", budget->Why().c_str());
        return kSysSkinFailed | kSysEditMenuFailed | kSysMsgBoxFailed | kSysResourcesRefused;
    }
    int failures = 0;
    if (!hasSkin) failures |= kSysSkinFailed;
    if (hasMenu) {
        if (auto* def = SRicheditMenuDef::GetSingletonPtr()) def->SetMenuTemplate(XmlChild(menu, L"editmenu"));
    } else {
        failures |= kSysEditMenuFailed;
    }
    if (!hasBox || !SMessageBoxImpl::SetMsgTemplate(XmlChild(box, L"LOOM"))) failures |= kSysMsgBoxFailed;
    return failures;
}

int SApplication::RunMessageLoop(HWND mainWindow) {
    mainWnd_ = mainWindow;
    int code = msgLoop_->Run();
    if (mainWnd_ && IsWindow(mainWnd_)) DestroyWindow(mainWnd_);
    return code;
}

}  // namespace LOOM
