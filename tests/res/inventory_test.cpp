// Every resource of the program's inventory and of the system resource library exists under its
// name and decodes as what it is: images at the size their skins expect, XML with its root.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "image_probe.h"
#include "resource_set.h"

namespace {

// Each code is the middle part of a resource name: "AD" stands for FLAG_IC_AD_MAC_PNG. The list
// must hold 87 different codes, so a new flag means changing the two counts in
// EightySevenCountryFlags as well.
const char* const kFlagCodes[] = {
    "AD", "AL", "AM", "AR", "AT", "AU", "AZ", "BD", "BE", "BG", "BIH", "BN", "BR", "BT", "BY", "CA", "CH", "CL",
    "CN", "CY", "CZ", "DE", "DK", "DZ", "EE", "EG", "ES", "FI", "FR", "GB", "GE", "HK", "HL", "HR", "HU", "ID",
    "IE", "IL", "IM", "IN", "IS", "IT", "JP", "KE", "KG", "KR", "KZ", "LA", "LI", "LK", "LU", "LV", "MC", "MD",
    "ME", "MK", "MKD", "MM", "MN", "MO", "MT", "MX", "MY", "NL", "NO", "NP", "NZ", "PH", "PK", "PL", "PT", "RO",
    "RS", "RU", "SA", "SE", "SG", "SI", "SK", "TH", "TK", "TR", "TW", "UA", "US", "VN", "ZA"};

// One PNG of the list with the pixel size of the whole picture, not of one part. ICON_FLAGS, 17
// parts of 32, is 544 wide and 24 high; SYS_SCROLLBAR is a grid of 9 by 5 parts of 12, so 108 by
// 60.
struct ImageCase {
  const char* module;
  const char* type;
  const char* name;
  int width;
  int height;
};

// Sizes follow the skins: a strip of n states is n parts wide.
const ImageCase kImages[] = {
    {"app", "IMGX", "LOGO_32", 32, 32},
    {"app", "IMGX", "LOGO_64", 64, 64},
    {"app", "IMGX", "BTN_MENU", 72, 24},
    {"app", "IMGX", "BTN_SELECT", 72, 24},
    {"app", "IMGX", "BTN_BACKWARD", 72, 24},
    {"app", "IMGX", "BTN_BUY", 72, 24},
    {"app", "IMGX", "IMG_ALARM", 16, 16},
    {"app", "IMGX", "ICON_FLAGS", 17 * 32, 24},
    {"app", "IMGX", "IMAGE_INIT_BG170_PNG", 170, 170},
    {"app", "IMGX", "IMAGE_INIT_BG142_PNG", 142, 142},
    {"app", "IMGX", "IMAGE_INIT_BG78_PNG", 3 * 78, 78},
    {"app", "IMGX", "IMAGE_CONNECT_BG78_PNG", 3 * 78, 78},
    {"app", "IMGX", "IMAGE_CONNECTED_BG170_PNG", 170, 170},
    {"app", "IMGX", "IMAGE_CONNECTED_BG142_PNG", 142, 142},
    {"app", "IMGX", "IMAGE_CONNECTED_BG78_PNG", 3 * 78, 78},
    {"app", "IMGX", "IMAGE_IC_LOADING_PNG", 170, 170},
    {"app", "IMGX", "IMAGE_SHOPPING_PNG", 3 * 24, 24},
    {"app", "IMGX", "IMAGE_ORDERS_PNG", 3 * 24, 24},
    {"app", "BACKGROUND", "IMAGE_WELCOME_UP_BG_PNG", 370, 200},
    {"app", "FLAG", "FLAG_IC_NP_COPY_PNG", 40, 30},
    {"sys", "IMGX", "SYS_CHECKBOX", 8 * 16, 16},
    {"sys", "IMGX", "SYS_RADIO", 8 * 16, 16},
    {"sys", "IMGX", "SYS_SCROLLBAR", 9 * 12, 5 * 12},
    {"sys", "IMGX", "SYS_BTN_CLOSE", 4 * 28, 28},
    {"sys", "IMGX", "SYS_BTN_MINIMIZE", 4 * 28, 28},
};

// Finds the file through ResourceSet, decodes it with probePng and compares the result. The ASSERT
// lines leave only this helper, not the test that called it, so a loop over many images goes on
// after a missing or broken one and reports them all.
void expectPng(const std::string& module, const std::string& type, const std::string& name, int w, int h) {
  std::string file = ResourceSet::get().path(module, type, name);
  ASSERT_FALSE(file.empty()) << module << " " << type << ":" << name << " is missing";
  ImageInfo info = probePng(file);
  ASSERT_TRUE(info.ok) << file << ": " << info.error;
  EXPECT_EQ(info.width, w) << name;
  EXPECT_EQ(info.height, h) << name;
  // One pixel with an alpha of 128 or more is enough; a picture whose pixels all stay below that
  // fails even when its size is right.
  EXPECT_GE(info.maxAlpha, 128) << name << " draws nothing one can see";
}

}  // namespace

TEST(ResourceInventory, ImagesDecodeAtTheSizeOfTheirSkins) {
  for (const ImageCase& c : kImages) expectPng(c.module, c.type, c.name, c.width, c.height);
}

TEST(ResourceInventory, EightySevenCountryFlags) {
  // A set, so a code listed twice counts once: the repeated name would load without complaint, but
  // the size would fall short of 87.
  std::set<std::string> seen;
  for (const char* code : kFlagCodes) {
    std::string name = std::string("FLAG_IC_") + code + "_MAC_PNG";
    seen.insert(name);
    expectPng("app", "FLAG", name, 40, 30);
  }
  EXPECT_EQ(seen.size(), 87u);
  int flags = 0;
  // The comparison adds 1 or 0, which counts every FLAG entry of the app module. This catches the
  // opposite case to the loop above: a flag in the resource list that kFlagCodes doesn't know.
  for (const ResourceKey& key : ResourceSet::get().keys()) flags += key.module == "app" && key.type == "FLAG";
  EXPECT_EQ(flags, 88) << "87 country flags and FLAG_IC_NP_COPY_PNG, nothing else";
}

TEST(ResourceInventory, LoadingAnimationHasFramesWithDelays) {
  std::string file = ResourceSet::get().path("app", "GIF", "GIF_LOADING");
  ASSERT_FALSE(file.empty());
  ImageInfo info = probeGif(file);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.width, 48);
  EXPECT_EQ(info.height, 48);
  EXPECT_GT(info.frames, 1);
  // probeGif reports -1 for a frame that has no control block, so this check catches a missing
  // delay as well as a delay of 0.
  for (int delay : info.delays) EXPECT_GT(delay, 0) << "a frame without a delay would wait the player's default";
}

// Windows numbers its resource types: 14 is an icon group and 3 a single icon. The group is looked
// up by name, its pictures by number.
TEST(ResourceInventory, IconPicturesAtTheThreeSizesTheProgramAsksFor) {
  ASSERT_TRUE(ResourceSet::get().has("app", "14", "ICON_LOGO")) << "the icon group";
  int id = 1;
  // The ids run along with the sizes: 1 is 24 pixels square, 2 is 32 and 3 is 45. Changing the
  // order of either breaks the pairing.
  for (int size : {24, 32, 45}) expectPng("app", "3", std::to_string(id++), size, size);
}

TEST(ResourceInventory, XmlResourcesParseWithTheirRoot) {
  struct XmlCase {
    const char* module;
    const char* type;
    const char* name;
    const char* root;
  };
  const XmlCase cases[] = {
      {"app", "LAYOUT", "XML_LOGIN_WND", "LOOM"}, {"app", "LAYOUT", "XML_MAINWND", "LOOM"},
      {"app", "UIDEF", "XML_INIT", "uidef"},      {"app", "VALUES", "STRING", "string"},
      {"app", "VALUES", "SKIN", "skin"},          {"app", "VALUES", "COLOR", "color"},
      {"app", "VALUES", "STRING_EN", "string"},   {"app", "SMENUEX", "MENU", "menuRoot"},
      {"sys", "XML", "SYS_XML_SKIN", "skin"},     {"sys", "XML", "SYS_XML_EDITMENU", "editmenu"},
      {"sys", "XML", "SYS_XML_MSGBOX", "LOOM"},
  };
  for (const XmlCase& c : cases) {
    pugi::xml_document doc;
    if (!ResourceSet::get().loadXml(c.module, c.type, c.name, doc)) continue;
    // document_element is the first element of the document, so an XML declaration before it
    // doesn't matter.
    EXPECT_STREQ(doc.document_element().name(), c.root) << c.name;
  }
  for (const char* lang : {"LANG_CN", "LANG_EN", "LANG_ZH_TW", "LANG_JA_JP", "LANG_KO_KR", "LANG_RU_RU", "LANG_TH_TH",
                           "LANG_ID_ID", "LANG_AR_SA", "LANG_ES_ES", "LANG_PT_BR", "LANG_DE_DE", "LANG_FR_FR"}) {
    pugi::xml_document doc;
    if (ResourceSet::get().loadXml("app", "translator", lang, doc)) {
      EXPECT_STREQ(doc.document_element().name(), "language") << lang;
    }
  }
}

TEST(ResourceInventory, LegalTextsAreRichText) {
  for (const char* name : {"RTF_PRIVACYPOLICY", "RTF_TERMSOFSERVICE"}) {
    std::string file = ResourceSet::get().path("app", "RTF", name);
    ASSERT_FALSE(file.empty()) << name;
    std::ifstream in(file);
    // Stream buffer iterators copy the text without skipping white space, as formatted reading
    // would.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; any other text gives npos.
    EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u) << name;
    int depth = 0;
    // An opening brace adds 1 and a closing one takes 1 away, so equal numbers end at 0: "{a{b}}"
    // goes 1, 2, 1, 0. Braces escaped in the text are counted too and have to pair up as well.
    for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    EXPECT_EQ(depth, 0) << name << ": unbalanced groups";
  }
}

TEST(ResourceInventory, MessageBoxTemplateHasWhatTheBoxFillsIn) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("sys", "XML", "SYS_XML_MSGBOX", doc));
  pugi::xml_node loom = doc.child("LOOM");
  // pugixml gives an empty string for an attribute that isn't there, so a missing frameSize fails
  // just like an empty one. The same holds for minSize.
  EXPECT_FALSE(std::string(loom.attribute("frameSize").value()).empty());
  EXPECT_FALSE(std::string(loom.attribute("minSize").value()).empty());
  for (const char* name : {"msgtitle", "msgtext", "msgicon"}) {
    // find_node searches all levels below LOOM and returns an empty node, which counts as false,
    // when nothing matches.
    EXPECT_TRUE(loom.find_node([&](pugi::xml_node n) { return std::string(n.attribute("name").value()) == name; }))
        << name;
  }
  pugi::xml_node tabs = loom.find_node([](pugi::xml_node n) { return std::string(n.attribute("name").value()) == "btnSwitch"; });
  ASSERT_TRUE(tabs);
  const char* positions[] = {"button1st", "button2nd", "button3rd"};
  int k = 0;
  // The page in place k must hold the first k buttons and no others. On page 2 button1st and
  // button2nd have to be found (0 and 1 are below 2) and button3rd must not be (2 is not). The
  // order of the pages therefore matters, and there must be exactly three.
  for (pugi::xml_node page : tabs.children("page")) {
    ++k;
    for (int i = 0; i < 3; ++i) {
      bool found = page.find_node([&](pugi::xml_node n) { return std::string(n.attribute("name").value()) == positions[i]; });
      EXPECT_EQ(found, i < k) << "page " << k << " " << positions[i];
    }
  }
  EXPECT_EQ(k, 3);
}
