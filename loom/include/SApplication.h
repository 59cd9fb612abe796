// The root object of the UI framework, one per process: the factory registry and the
// resource providers (its bases), the framework's services and inner singletons, the
// named identifiers, and the application's message loop.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include <memory>

#include "ILogSink.h"
#include "IMsgLoopFactory.h"
#include "IRender.h"
#include "IResProvider.h"
#include "ITranslator.h"
#include "SNamedValue.h"
#include "SObjectFactoryMgr.h"
#include "SRefPtr.h"
#include "SResProviderMgr.h"
#include "TStringT.h"

namespace LOOM {

class SDefToolTipFactory;

class SWindow;
struct ISkinObj;
struct IInterpolator;
struct IToolTipFactory;
struct ISystemObjectRegister;
struct IScriptFactory;
struct IScriptModule;
struct IAttributeStorageFactory;
struct IRealWndHandler;

// Names to integer ids: signed decimal values, 0 for a value without digits.
struct SIntParser {
    static bool Parse(const wchar_t* text, int& out);
};

class SNamedID : public SNamedValue<int, SIntParser::Parse> {
public:
    // 0 for a name that is not in the table.
    int Find(const wchar_t* name) const;
};

constexpr int kInnerSingletonCount = 11;

// Failure bits of SApplication::LoadSystemResources.
enum SystemResourceFailure {
    kSysSkinFailed = 1,
    kSysEditMenuFailed = 2,
    kSysMsgBoxFailed = 4,
    // Past a bound of what one library may build (SResourceBudget): nothing of it is kept.
    kSysResourcesRefused = 8,
};

class SApplication : public SResProviderMgr, public SObjectFactoryMgr {
public:
    SApplication(IRenderFactory* renderFactory, HINSTANCE module, const wchar_t* hostClassName = L"LOOMHOST",
                 ISystemObjectRegister* registrar = nullptr, BOOL imeApp = FALSE);
    ~SApplication() override;

    // The live application; null while none exists.
    static SApplication* GetSingletonPtr();

    // Each a new object with one reference, or null for an unknown tag.
    virtual SWindow* CreateWindowByTag(const wchar_t* tag);
    virtual ISkinObj* CreateSkinByTag(const wchar_t* tag);
    virtual IInterpolator* CreateInterpolatorByTag(const wchar_t* tag);

    // Null above 10.
    void* GetInnerSingleton(int index) const;

    // None adds a reference.
    IRenderFactory* GetRenderFactory() const { return renderFactory_; }
    ITranslatorMgr* GetTranslator() const { return translator_; }
    void SetTranslator(ITranslatorMgr* translator);
    IToolTipFactory* GetToolTipFactory() const;
    IMsgLoopFactory* GetMsgLoopFactory() const { return msgLoopFactory_; }
    ILogSink* GetLogManager() const { return logSink_; }
    void SetLogManager(ILogSink* sink);
    IAttributeStorageFactory* GetAttributeStorageFactory() const { return attrStorageFactory_; }
    IRealWndHandler* GetRealWndHandler() const { return realWndHandler_; }
    // Installs the handler with a reference (null removes it).
    void SetRealWndHandler(IRealWndHandler* handler);
    // E_FAIL when no script factory is installed.
    HRESULT CreateScriptModule(IScriptModule** out);
    SMessageLoop* GetMessageLoop() const { return msgLoop_; }

    int NameToId(const TStringT<wchar_t>& name) const;
    SNamedID& GetNamedID() { return namedId_; }
    // The source's translation in the context; the source itself when there is none.
    TStringT<wchar_t>& TranslateString(TStringT<wchar_t>& out, const TStringT<wchar_t>& source,
                                       const wchar_t* context);

    // Parses the resource (or, for the type "file", the file) into the document; FALSE when
    // it is missing, empty or does not parse.
    BOOL LoadXmlResource(pugi::xml_document& doc, const wchar_t* name, const wchar_t* type);
    BOOL LoadXmlDocument(const wchar_t* name, const wchar_t* type, pugi::xml_document& doc,
                         IResProvider* provider = nullptr);
    // The system skins, edit menu and message-box template from the provider; the failure
    // bits (0 when all three were applied). A library that builds more than a budget allows
    // (SResourceBudget) is refused whole, and says why in the log.
    int LoadSystemResources(IResProvider* provider);

    // Runs the application loop with the main window; destroys the window when it is still
    // there afterwards; the loop's exit code.
    int RunMessageLoop(HWND mainWindow);

    const TStringT<wchar_t>& GetAppDir() const { return appDir_; }
    HINSTANCE GetModule() const { return module_; }
    HWND GetMainWnd() const { return mainWnd_; }

private:
    void CreateInnerSingletons(const wchar_t* hostClassName, BOOL imeApp);
    void DestroyInnerSingletons();

    IRealWndHandler* realWndHandler_ = nullptr;
    IScriptFactory* scriptFactory_ = nullptr;
    SRefPtr<IRenderFactory> renderFactory_;
    SRefPtr<ITranslatorMgr> translator_;
    std::unique_ptr<SDefToolTipFactory> toolTipFactory_;
    SRefPtr<IMsgLoopFactory> msgLoopFactory_;
    SRefPtr<ILogSink> logSink_;
    IAttributeStorageFactory* attrStorageFactory_ = nullptr;
    SNamedID namedId_;
    TStringT<wchar_t> appDir_;
    HINSTANCE module_;
    HWND mainWnd_ = nullptr;
    SMessageLoop* msgLoop_ = nullptr;
    // The inner singletons by index, and their owners (each deletes its object as its type).
    void* singletons_[kInnerSingletonCount] = {};
    std::shared_ptr<void> singletonOwners_[kInnerSingletonCount];
};

}  // namespace LOOM
