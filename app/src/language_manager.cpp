/*
 * Chooses the interface language at startup, switches the LOOM translator to it and looks up
 * translated texts. Initialize takes the saved code or else the system's and passes it to
 * ApplyLanguage, which loads and checks a translator before it touches the manager's language.
 * Only a successful install updates currentLanguage_, the saved setting and the active window.
 * Translate then asks the application for texts by key and context, so SApplication has to exist
 * before either call has an effect.
 */
#include "app/language_manager.h"

#include <pugixml.hpp>

#include "SApplication.h"
#include "app/app_context.h"
#include "app/app_log.h"
#include "app/text_convert.h"

// A macro rather than a function, so that the file, line and function logged are those of the
// call.
#define LANG_LOG(level, ...) appLogWrite((level), "language", __FILE__, __LINE__, __func__, __VA_ARGS__)

namespace {

// The temporary returned here lives until the end of the full expression, so its c_str() is valid
// inside a log call but must not be kept.
std::string narrow(const std::wstring& text) { return wideToAnsi(text.c_str()); }

// The pointer leads into kLanguageTable and is not the caller's to free; nullptr means the table
// lacks the code.
const LanguageEntry* entryOf(const std::wstring& code) {
  int index = languageIndex(code);
  return index < 0 ? nullptr : &kLanguageTable[index];
}

// Serves two refusals: a name mismatch, logged before SetLanguage is called, and a failed install,
// logged after it. The current language in the log has to be read with that in mind.
void logRefusal(LOOM::ITranslatorMgr* manager, LOOM::ITranslator* translator, const std::wstring& expected,
                const std::wstring& code) {
  wchar_t current[LOOM::kLanguageNameChars] = {};
  wchar_t own[LOOM::kLanguageNameChars] = {};
  manager->GetLanguage(current);
  translator->GetName(own);
  LANG_LOG(kAppLogError, "[LanguageManager] ERROR: Failed to install translator");
  LANG_LOG(kAppLogError, "[LanguageManager]   - Current language set: %s", narrow(current).c_str());
  LANG_LOG(kAppLogError, "[LanguageManager]   - Translator name: %s", narrow(own).c_str());
  LANG_LOG(kAppLogError, "[LanguageManager]   - Expected language: %s", narrow(expected).c_str());
  LANG_LOG(kAppLogError, "[LanguageManager]   - Language code: %s", narrow(code).c_str());
}

}  // namespace

void LanguageManager::Initialize() {
  LANG_LOG(kAppLogInfo, "[LanguageManager] Initializing language system...");
  AppContext& context = AppContext::getInstance();
  std::wstring code = context.getLanguage();
  if (!code.empty()) {
    LANG_LOG(kAppLogInfo, "[LanguageManager] Using saved language preference: %s", narrow(code).c_str());
  } else {
    code = GetSystemLanguage();
    LANG_LOG(kAppLogInfo, "[LanguageManager] No saved language, using system language: %s", narrow(code).c_str());
    // Stored in the context only; nothing is written to the configuration file at this point.
    context.setLanguage(code);
  }
  ApplyLanguage(code);
}

void LanguageManager::ApplyLanguage(const std::wstring& code) {
  using namespace LOOM;
  LANG_LOG(kAppLogInfo, "[LanguageManager] Applying language: %s", narrow(code).c_str());
  SApplication* app = SApplication::GetSingletonPtr();
  if (app == nullptr) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: SApplication is NULL!");
    return;
  }
  ITranslatorMgr* manager = app->GetTranslator();
  if (manager == nullptr) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: ITranslatorMgr is NULL!");
    return;
  }
  // A code has to be known twice: languageMap_ gives the name LOOM uses, and kLanguageTable gives
  // the resource to load. Either one missing ends the call with the language unchanged.
  auto mapped = languageMap_.find(code);
  if (mapped == languageMap_.end()) {
    LANG_LOG(kAppLogWarning, "[LanguageManager] No LOOM mapping for language code: %s", narrow(code).c_str());
    return;
  }
  const std::wstring& name = mapped->second;
  const LanguageEntry* entry = entryOf(code);
  if (entry == nullptr) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: No file mapping for language: %s", narrow(code).c_str());
    return;
  }

  // The new table is read and checked before the manager changes language: a missing or damaged
  // table must leave the installed one in place.
  pugi::xml_document doc;
  if (!app->LoadXmlResource(doc, entry->resource, L"translator")) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: Failed to load language file: %s", narrow(entry->resource).c_str());
    return;
  }
  ITranslator* translator = nullptr;
  if (!manager->CreateTranslator(&translator) || translator == nullptr) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: Failed to create translator");
    return;
  }
  pugi::xml_node node = doc.child("language");
  // A document whose root element is not called "language" is still tried, through its first node.
  if (!node) node = doc.first_child();
  if (!translator->Load(&node, kTranslatorLoadXml)) {
    LANG_LOG(kAppLogError, "[LanguageManager] ERROR: Failed to load language data");
    translator->Release();
    return;
  }
  // The loaded table must carry the name about to be set; checking here keeps a mislabelled
  // resource from changing the manager's language. From CreateTranslator on, each exit has to
  // release the translator.
  if (!translator->IsNamed(name.c_str())) {
    logRefusal(manager, translator, name, code);
    translator->Release();
    return;
  }

  manager->SetLanguage(name.c_str());
  LANG_LOG(kAppLogInfo, "[LanguageManager] Set language to: %s", narrow(name).c_str());
  if (manager->InstallTranslator(translator)) {
    LANG_LOG(kAppLogInfo, "[LanguageManager] Language translator installed successfully");
    currentLanguage_ = code;
    AppContext& context = AppContext::getInstance();
    // Choosing the language the context already holds causes no write of the configuration file.
    if (context.getLanguage() != code) {
      context.setLanguage(code);
      context.saveConfig();
    }
    // GetActiveWindow sees only windows of the calling thread, so a call from a thread without one
    // posts nothing. The message is posted, not sent, and is handled after this call.
    if (HWND active = GetActiveWindow()) {
      LANG_LOG(kAppLogInfo, "[LanguageManager] Posting UM_SETLANGUAGE message to active window");
      PostMessageW(active, UM_SETLANGUAGE, 0, 0);
    }
  } else {
    logRefusal(manager, translator, name, code);
  }
  translator->Release();
}

// Without a running application the key itself is returned. A given context is the only one
// searched; an empty one tries dlg_main, dlg_login and app_messages in that order.
std::wstring LanguageManager::Translate(const std::wstring& key, const std::wstring& context) {
  LOOM::SApplication* app = LOOM::SApplication::GetSingletonPtr();
  if (app == nullptr) return key;
  auto lookup = [&](const wchar_t* ctx) {
    LOOM::TStringT<wchar_t> out;
    app->TranslateString(out, LOOM::TStringT<wchar_t>(key.c_str()), ctx);
    return std::wstring(static_cast<const wchar_t*>(out));
  };
  if (!context.empty()) return lookup(context.c_str());
  std::wstring result = lookup(L"dlg_main");
  // A result equal to the key counts as not found, so a text that translates to itself also moves
  // on to the next context.
  if (result == key) result = lookup(L"dlg_login");
  if (result == key) result = lookup(L"app_messages");
  return result;
}

// Naming the context skips the search through the dialogs, so a dialog text with the same key
// cannot take the message's place.
std::wstring TranslateAppMessage(const std::wstring& key) {
  return LanguageManager::GetInstance().Translate(key, L"app_messages");
}
