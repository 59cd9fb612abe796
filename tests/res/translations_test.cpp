// The thirteen translation tables: each named and identified as the language manager and the
// translator expect, each with every key the windows use, and every text the layouts, the menus
// and the system library show found in every language, with its placeholders, emoji and
// product name kept.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "resource_set.h"

namespace {

struct Language {
  const char* code;
  // Must equal the name attribute of the table's language element.
  const char* translatorName;
  // Looked up without regard to case, so "lang_cn" finds LANG_CN; failure messages print it as
  // written here.
  const char* resource;
  // A range of code points the language's own script uses; 0 for Latin scripts.
  char32_t scriptFirst, scriptLast;
  // The anonymous trial's price as the language writes it: its decimal sign, the currency where
  // it stands, held to the number by a no-break space.
  const char* price;
};

// The order matters: tables() loads in this order and the tests pair both by index. english()
// takes index 1, the label test skips index 1 and the French test takes index 12, so a language
// put in before any of these shifts them.
const Language kLanguages[] = {
    {"zh_CN", "ch", "lang_cn", 0x4E00, 0x9FFF, "$1.99"},
    {"en_US", "en", "lang_en", 0, 0, "$1.99"},
    {"zh_TW", "zh_tw", "lang_zh_tw", 0x4E00, 0x9FFF, "$1.99"},
    {"ja_JP", "ja_jp", "lang_ja_jp", 0x3040, 0x30FF, "$1.99"},
    {"ko_KR", "ko_kr", "lang_ko_kr", 0xAC00, 0xD7AF, "$1.99"},
    {"ru_RU", "ru_ru", "lang_ru_ru", 0x0400, 0x04FF, "1,99\u00a0$"},
    {"th_TH", "th_th", "lang_th_th", 0x0E00, 0x0E7F, "$1.99"},
    {"id_ID", "id_id", "lang_id_id", 0, 0, "US$1,99"},
    {"ar_SA", "ar_sa", "lang_ar_sa", 0x0600, 0x06FF, "$1.99"},
    {"es_ES", "es_es", "lang_es_es", 0, 0, "1,99\u00a0$"},
    {"pt_BR", "pt_br", "lang_pt_br", 0, 0, "US$\u00a01,99"},
    {"de_DE", "de_de", "lang_de_de", 0, 0, "1,99\u00a0$"},
    {"fr_FR", "fr_fr", "lang_fr_fr", 0, 0, "1,99\u00a0$"},
};

using Context = std::map<std::string, std::string>;  // source -> translation

// The contexts are keyed by their name; the one without a name is filed under the empty string,
// where lookup() turns when a text is not in its own context.
struct Table {
  std::string name, guid;
  std::map<std::string, Context> contexts;
};

// When the resource cannot be loaded, loadXml() has already failed the test and an empty Table
// comes back. It still takes its place in tables(), so the indexes of the other languages hold.
Table load(const char* resource) {
  Table t;
  pugi::xml_document doc;
  if (!ResourceSet::get().loadXml("app", "TRANSLATOR", resource, doc)) return t;
  pugi::xml_node language = doc.child("language");
  t.name = language.attribute("name").value();
  t.guid = language.attribute("guid").value();
  for (pugi::xml_node context : language.children("context")) {
    // Creates the context on first sight and returns the same one if the name comes again, so two
    // context elements of one name are merged and a key repeated across them is reported as well.
    Context& c = t.contexts[context.attribute("name").value()];
    for (pugi::xml_node message : context.children("message")) {
      std::string source = message.child_value("source");
      EXPECT_FALSE(c.count(source)) << resource << ": " << source << " twice in one context";
      // After a reported repeat the later translation replaces the earlier one.
      c[source] = message.child_value("translation");
    }
  }
  return t;
}

// Loads the tables on the first call and keeps them for the whole run, so references into them
// stay valid. A table that fails to load, or a key found twice in it, is charged to whichever test
// calls this first.
const std::vector<Table>& tables() {
  static const std::vector<Table> all = [] {
    std::vector<Table> v;
    for (const Language& l : kLanguages) v.push_back(load(l.resource));
    return v;
  }();
  return all;
}

const Table& english() { return tables()[1]; }

std::set<std::string> keysOf(const Context& c) {
  std::set<std::string> keys;
  for (const auto& m : c) keys.insert(m.first);
  return keys;
}

// Turns UTF-8 into code points, so that the tests can compare characters and look at the one
// before. The text must be well formed, as the bytes are not checked.
std::u32string decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The first byte tells the length of the sequence.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes C3 A9 give 3 from the first, then 3 << 6 | 0x29, which is U+00E9.
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    // The second condition keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

// A multiset, so a translation may move its emoji but not drop, add or double one. The slogan's
// shield counts once as U+1F6E1: the variation selector after it lies outside both ranges, as do
// the bullets between the words.
std::multiset<char32_t> emojiOf(const std::string& s) {
  std::multiset<char32_t> out;
  for (char32_t cp : decode(s)) {
    if (cp >= 0x1F000 || (cp >= 0x2600 && cp <= 0x27BF)) out.insert(cp);
  }
  return out;
}

// Returns the printf conversions in the order they stand, since arguments are taken by position:
// "Login failed, error code: %d" gives "%d". A doubled percent sign is listed as well.
std::vector<std::string> placeholdersOf(const std::string& s) {
  // Static so that the expression is compiled once and not for every text of every table.
  static const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?(ll|l|h|z)?[a-zA-Z%]");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion); it != std::sregex_iterator(); ++it) {
    out.push_back(it->str());
  }
  return out;
}

// Compared for equality with the dlg_login context of every table, so a new key has to be added
// here and to all the tables together. The last test also looks each of them up as a text the
// login window shows.
const std::set<std::string> kLoginKeys = {
    "email_login", "account_login", "anonymous_login", "login_button", "remember_account", "forgot_password",
    "retrieve_account", "privacy_policy", "terms_of_service", "input_email", "input_password", "input_account_id",
    "login_with_email", "login_with_account", "login_agreement", "and", "slogan", "anonymous_title",
    "anonymous_desc_full", "anonymous_warning_title", "anonymous_warning_msg", "error_invalid_email",
    "error_invalid_password", "error_invalid_account", "error_login_failed_code", "error_wrong_password",
    "error_account_not_exist", "error_account_frozen", "error_response_parse", "error_anonymous_failed_code",
    "error_anonymous_parse", "error_anonymous_failed", "error_login_failed", "version_info"};
// The same rule holds for dlg_main. The keys of the unnamed context must be a subset of these.
const std::set<std::string> kMainKeys = {
    "title", "user_account_display", "expire_time_display", "version", "official_website", "click_to_start",
    "vpn_connecting", "vpn_connected", "click_to_start_tip", "click_to_cancel_tip", "click_to_disconnect_tip",
    "network_protocol_selection", "default_fast_speed", "prevent_blocking_special_cases", "feature_not_available",
    "logout", "logout_confirm_msg", "confirm_title", "loading_cluster_list", "error_title", "invalid_user_account",
    "user_account_expired", "version_unsupported", "subscription_expired_title", "subscription_expired_message",
    "Welcome", "activation_wait", "back_tip", "buy", "close", "copyright", "price_header", "product_header",
    "purchase_tip", "rpc_failed_error", "settings_tip", "usa_california", "welcome_message",
    // The connection's health: a lost session, the computer's own network away, a server or
    // service out of reach, a connect refused because its traffic could not be kept inside the
    // tunnel, or because another program's routes take it.
    "connection_lost_reconnecting", "network_away", "server_unreachable", "service_unreachable", "no_server_list",
    "tunnel_protection_failed", "other_program_routes"};

// Texts shown as they are in every language: names of languages and protocols, the version.
const std::set<std::string> kLiterals = {"简体中文", "English", "繁體中文", "日本語", "한국어", "Русский", "ภาษาไทย",
                                         "Bahasa Indonesia", "العربية", "Español", "Português", "Deutsch",
                                         "Français", "UDP", "TCP"};

// The translation a window would show for a text in a context, or null when none has it.
const std::string* lookup(const Table& t, const std::string& context, const std::string& key) {
  // The text's own context comes first, so its wording wins over the unnamed one's. A key found
  // with an empty translation still counts as found; the test on placeholders is the one that
  // refuses empty texts.
  for (const std::string& ctx : {context, std::string()}) {
    auto c = t.contexts.find(ctx);
    if (c == t.contexts.end()) continue;
    auto m = c->second.find(key);
    // Points into the table, so it is valid as long as t is.
    if (m != c->second.end()) return &m->second;
  }
  return nullptr;
}

// The text is the key to look up, already resolved and trimmed; where only serves the failure
// message.
struct ShownText {
  std::string context, text, where;
};

// Every text a layout-like document shows, with the context it is translated in.
void collectTexts(pugi::xml_node node, const std::string& context, const std::map<std::string, std::string>& strings,
                  std::vector<ShownText>& out) {
  // Resolves a "@string/" reference through the string table, 8 being the length of that prefix. A
  // name the table lacks becomes empty and is dropped below like any blank text.
  auto add = [&](std::string text, const std::string& where) {
    if (text.rfind("@string/", 0) == 0) {
      auto it = strings.find(text.substr(8));
      text = it == strings.end() ? "" : it->second;
    }
    // Keys in the tables carry no surrounding blanks, while texts in the layouts may be indented
    // or broken over lines. "  ok " gives a = 2 and b = 3, and so the two characters "ok".
    size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
    if (a == std::string::npos) return;
    out.push_back({context, text.substr(a, b - a + 1), where});
  };
  // An attribute the element lacks reads as empty and is dropped by add, so every element can be
  // asked for all four.
  for (const char* attr : {"text", "tip", "cueText", "title"}) add(node.attribute(attr).value(), node.name());
  // Takes the element's own text only when it comes before any child element.
  if (node.first_child().type() == pugi::node_pcdata) add(node.child_value(), node.name());
  for (pugi::xml_node child : node.children()) {
    // Children are translated in the same context as their parent; only the caller chooses it.
    if (child.type() == pugi::node_element) collectTexts(child, context, strings, out);
  }
}

}  // namespace

TEST(Translations, TablesAreNamedAndIdentifiedForTheLanguageManager) {
  std::set<std::string> guids;
  std::string stem;
  // Accepts upper-case hexadecimal digits only, within braces.
  static const std::regex guidForm("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    const Table& t = tables()[i];
    EXPECT_EQ(t.name, kLanguages[i].translatorName) << kLanguages[i].resource;
    EXPECT_TRUE(std::regex_match(t.guid, guidForm)) << t.guid;
    EXPECT_TRUE(guids.insert(t.guid).second) << "the translator manager refuses a second table with " << t.guid;
    // An identifier is 38 characters long with its braces. The first 35 leave out the last two
    // digits and the closing brace, and the first table sets the stem for the rest.
    if (stem.empty()) stem = t.guid.substr(0, 35);
    EXPECT_EQ(t.guid.substr(0, 35), stem) << "identifiers differ only in their last two digits";
  }
}

TEST(Translations, EveryTableHasTheContextsAndKeysTheWindowsUse) {
  // The unnamed context of the English table is the measure for the other languages; its keys are
  // checked against dlg_main first.
  const std::set<std::string> unnamedKeys = keysOf(english().contexts.at(""));
  EXPECT_EQ(unnamedKeys.size(), 26u);
  EXPECT_TRUE(unnamedKeys.count("error_title")) << "the login window's message boxes are captioned with it";
  // The test that compares the unnamed context with dlg_main looks up these same keys there and
  // relies on this.
  for (const std::string& k : unnamedKeys) EXPECT_TRUE(kMainKeys.count(k)) << k << " copies a dlg_main key";
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    const Table& t = tables()[i];
    SCOPED_TRACE(kLanguages[i].resource);
    // Ends the test before the at() calls below, which would throw on a missing context.
    ASSERT_TRUE(t.contexts.count("dlg_login") && t.contexts.count("dlg_main") && t.contexts.count(""));
    EXPECT_EQ(keysOf(t.contexts.at("dlg_login")), kLoginKeys);
    EXPECT_EQ(keysOf(t.contexts.at("dlg_main")), kMainKeys);
    EXPECT_EQ(keysOf(t.contexts.at("")), unnamedKeys);
    // Covers the contexts not listed by name in this test, such as those of the menus, by holding
    // each table to the English one.
    for (const auto& [name, context] : english().contexts) {
      ASSERT_TRUE(t.contexts.count(name)) << "context " << name;
      EXPECT_EQ(keysOf(t.contexts.at(name)), keysOf(context)) << "context " << name;
    }
    // A fixed list, because comparing with English alone would not notice a key missing from every
    // table.
    EXPECT_EQ(keysOf(t.contexts.at("app_messages")),
              (std::set<std::string>{"app_single_instance", "app_error_title", "app_login_failed",
                                     "app_folder_not_private", "app_folder_not_entered",
                                     "app_page_not_opened_title", "app_page_not_opened"}));
    // Every English context was found above, so an equal count means that the table has no extra
    // one.
    EXPECT_EQ(t.contexts.size(), english().contexts.size());
    // The count alone would let this context through if the English table had it too.
    EXPECT_FALSE(t.contexts.count("fonts"));
  }
}

// The other tests measure translations against the English table, so this one ties a sample of its
// texts to literal wording. A deliberate change of one of these texts has to be made here as well.
TEST(Translations, EnglishIsTheTextTheWindowsGive) {
  const Context& login = english().contexts.at("dlg_login");
  const Context& main = english().contexts.at("dlg_main");
  const std::vector<std::pair<std::string, std::string>> loginTexts = {
      {"email_login", "Email Login"}, {"login_button", "Login Now"}, {"forgot_password", "Forgot Password?"},
      {"slogan", "⚡ Fast • 🔒 Secure • 🛡️ Stable"}, {"error_login_failed_code", "Login failed, error code: %d"},
      {"anonymous_warning_msg", "Anonymous account data will not be saved and cannot be recovered after logout.\n"
                                "Are you sure you want to continue?"},
      {"anonymous_desc_full", "No registration required, one-click connection. Experience basic VPN service. "
                              "Limited time $1.99 for 2 days trial"}};
  for (const auto& [key, text] : loginTexts) EXPECT_EQ(login.at(key), text) << key;
  const std::vector<std::pair<std::string, std::string>> mainTexts = {
      {"title", "Brimsel"}, {"user_account_display", "👤 User Account:"}, {"click_to_start", "🚀 Click to Start VPN"},
      {"vpn_connecting", "🔄 VPN Connecting..."}, {"vpn_connected", "✅ VPN Connected"}, {"error_title", "Error"},
      {"loading_cluster_list", "Loading server list..."},
      {"version_unsupported", "Current version is no longer supported, please download and install the new version!"}};
  for (const auto& [key, text] : mainTexts) EXPECT_EQ(main.at(key), text) << key;
}

// English is compared with itself here and passes most checks as a matter of course; they bear on
// the other languages.
TEST(Translations, EveryTranslationKeepsPlaceholdersEmojiAndTheProductName) {
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    const Table& t = tables()[i];
    const Language& l = kLanguages[i];
    int ownScript = 0, texts = 0;
    for (const auto& [name, context] : t.contexts) {
      for (const auto& [key, text] : context) {
        SCOPED_TRACE(std::string(l.resource) + " [" + name + "] " + key);
        // Throws when a table has a context or key that English lacks; the test of contexts and
        // keys reports that case by name.
        const std::string& en = english().contexts.at(name).at(key);
        EXPECT_FALSE(text.empty());
        // Compares the order too: with "%s" and "%d" exchanged, the arguments would be formatted
        // as the wrong types.
        EXPECT_EQ(placeholdersOf(text), placeholdersOf(en));
        EXPECT_EQ(emojiOf(text), emojiOf(en));
        if (en.find("Brimsel") != std::string::npos) {
          EXPECT_NE(text.find("Brimsel"), std::string::npos);
        }
        if (en.find("$1.99") != std::string::npos) {
          // The price must appear in the language's own form: where English has "$1.99", German
          // must have 1,99, a no-break space and the dollar sign.
          EXPECT_NE(text.find(l.price), std::string::npos) << text;
        }
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(en.begin(), en.end(), '\n'));
        if (en.find('&') != std::string::npos) {
          // The sign may stand before a different letter than in English, but there must be
          // exactly one.
          EXPECT_EQ(std::count(text.begin(), text.end(), '&'), 1) << text;
        }
        ++texts;
        // Counts texts, not characters: the first character of the language's script settles it.
        // For Japanese the range is kana, so a text in kanji alone does not count.
        for (char32_t cp : decode(text)) {
          if (cp >= l.scriptFirst && cp <= l.scriptLast) {
            ++ownScript;
            break;
          }
        }
      }
    }
    if (l.scriptFirst != 0) {
      // More than eight texts in ten, kept in whole numbers: of 100 texts at least 81 must use the
      // script. The rest leaves room for texts such as the product name.
      EXPECT_GT(ownScript * 10, texts * 8) << l.resource << " is written in its own script";
    }
  }
}

// The context without a name repeats main-window texts for lookups that miss their own context:
// a wording changed in one place must change in both.
TEST(Translations, TheUnnamedContextRepeatsTheMainWindowsTexts) {
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    const Table& t = tables()[i];
    for (const auto& [key, text] : t.contexts.at("")) {
      // Checks in one direction only: main-window keys that the unnamed context does not repeat
      // are left alone.
      EXPECT_EQ(text, t.contexts.at("dlg_main").at(key)) << kLanguages[i].resource << " " << key;
    }
  }
}

// French sets ? ! : ; apart with a narrow no-break space, so that the mark never wraps alone onto
// a line of its own, and writes its apostrophes as such.
TEST(Translations, FrenchPunctuationIsSetAsFrenchIs) {
  const Table& french = tables()[12];
  // Stops the test if a change in the order of kLanguages has put another language at index 12.
  ASSERT_EQ(french.name, "fr_fr");
  int marks = 0;
  for (const auto& [name, context] : french.contexts) {
    for (const auto& [key, text] : context) {
      // Decoded so that s[i - 1] is a whole character; the narrow no-break space takes three bytes
      // in UTF-8.
      const std::u32string s = decode(text);
      for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'\'') ADD_FAILURE() << key << ": a typewriter apostrophe in \"" << text << "\"";
        if (s[i] != U'?' && s[i] != U'!' && s[i] != U':' && s[i] != U';') continue;
        ++marks;
        // A mark at the very start fails, and each mark needs its own space: in "?!" the second
        // one follows a question mark and fails.
        EXPECT_TRUE(i > 0 && s[i - 1] == U'\u202F') << key << ": \"" << text << "\"";
      }
    }
  }
  // Makes sure that the loop met marks at all and did not pass on an empty table.
  EXPECT_GT(marks, 10);
}

// The main window writes the account id, the expiry date and the version straight after these
// labels: each ends apart from its value, with a no-break space or a full-width colon. English
// keeps its text as given.
TEST(Translations, LabelsFollowedByAValueEndApartFromIt) {
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    // Index 1 is English.
    if (i == 1) continue;
    for (const char* key : {"user_account_display", "expire_time_display", "version"}) {
      for (const char* context : {"dlg_main", ""}) {
        // Both contexts are read because the unnamed one holds a second copy of each label.
        const std::u32string text = decode(tables()[i].contexts.at(context).at(key));
        // back() on an empty string is undefined, so an empty label must end the test here.
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(text.back() == U'\u00A0' || text.back() == U'\uFF1A')
            << kLanguages[i].resource << " " << key << ": \"" << tables()[i].contexts.at(context).at(key) << "\"";
      }
    }
  }
}

// First gathers every text that is shown, from the documents and from the lists of keys set by
// code, then looks each one up in each table. A text newly set by code is covered only once its
// key is in one of these lists.
TEST(Translations, EveryShownTextHasATranslationInEveryLanguage) {
  const ResourceSet& r = ResourceSet::get();
  pugi::xml_document stringsDoc, login, main, menu, editMenu, msgBox;
  ASSERT_TRUE(r.loadXml("app", "VALUES", "STRING", stringsDoc));
  std::map<std::string, std::string> strings;
  // The string table uses the element's name as the key and its value attribute as the text.
  for (pugi::xml_node s : stringsDoc.child("string").children()) strings[s.name()] = s.attribute("value").value();
  std::vector<ShownText> shown;
  ASSERT_TRUE(r.loadXml("app", "LAYOUT", "XML_LOGIN_WND", login));
  ASSERT_TRUE(r.loadXml("app", "LAYOUT", "XML_MAINWND", main));
  ASSERT_TRUE(r.loadXml("app", "SMENUEX", "MENU", menu));
  ASSERT_TRUE(r.loadXml("sys", "XML", "SYS_XML_EDITMENU", editMenu));
  ASSERT_TRUE(r.loadXml("sys", "XML", "SYS_XML_MSGBOX", msgBox));
  // The context names are given by hand here and must be those the tables use; only the message
  // box below reads its own from trCtx.
  collectTexts(login.child("LOOM"), "dlg_login", strings, shown);
  collectTexts(main.child("LOOM"), "dlg_main", strings, shown);
  collectTexts(menu.child("menuRoot"), "menu", strings, shown);
  collectTexts(editMenu.child("editmenu"), "editmenu", strings, shown);
  // The message box names its buttons and, without a caption, "prompt".
  for (const char* name : {"ok", "cancel", "abort", "retry", "ignore", "yes", "no", "prompt"}) {
    // The names themselves serve as keys, looked up in the context the message box declares.
    shown.push_back({msgBox.child("LOOM").attribute("trCtx").value(), name, "message box"});
  }
  // Checked before the keys set by code are added, so it fails if the documents stop yielding
  // texts, for instance after a root element is renamed.
  EXPECT_GT(shown.size(), 60u);
  // What the code sets: the login window's texts, the main window's, the start-up's messages.
  for (const std::string& key : kLoginKeys) shown.push_back({"dlg_login", key, "login window"});
  // This key is not in kLoginKeys, so dlg_login does not have it and lookup() must find it in the
  // unnamed context.
  shown.push_back({"dlg_login", "error_title", "login window's message boxes"});
  for (const std::string& key : kMainKeys) shown.push_back({"dlg_main", key, "main window"});
  for (const char* key : {"app_single_instance", "app_error_title", "app_login_failed", "app_folder_not_private",
                          "app_folder_not_entered"}) {
    shown.push_back({"app_messages", key, "start-up"});
  }
  for (const char* key : {"app_page_not_opened_title", "app_page_not_opened"}) {
    shown.push_back({"app_messages", key, "the box of a page no browser was started for"});
  }
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    for (const ShownText& s : shown) {
      // The version text comes from the string table and is the same in every language. Collected
      // texts are never empty, so a table without "ver" skips nothing by this comparison.
      if (kLiterals.count(s.text) || s.text == strings["ver"]) continue;
      // Goes on after a failure, so one run lists every missing translation in every language.
      EXPECT_NE(lookup(tables()[i], s.context, s.text), nullptr)
          << kLanguages[i].resource << ": \"" << s.text << "\" of " << s.where << " in context " << s.context;
    }
  }
}
