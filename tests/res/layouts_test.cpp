// The two layouts carry the root attributes and the named elements the windows look up, and every
// skin, style class, named string and colour they name exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resource_set.h"
#include "skin_sections.h"

namespace {

// Returns the first element with this name in document order, at any depth, or an empty node when
// there is none. Names need not be unique: the main window has a btn_buy on its main page and
// another in the product template, and the one that comes first is returned.
pugi::xml_node named(const pugi::xml_document& doc, const std::string& name) {
  return doc.find_node([&](pugi::xml_node n) { return name == n.attribute("name").value(); });
}

// Compares attributes as text, so "420" and "0420" differ, and attribute names must match in case.
// An absent attribute, or any attribute of an empty node, reads as an empty string; the comparison
// then fails with a message instead of crashing. Attributes that aren't in the list are not looked
// at.
void expectAttributes(pugi::xml_node node, const std::vector<std::pair<const char*, const char*>>& expected) {
  for (const auto& [attr, value] : expected) {
    EXPECT_STREQ(node.attribute(attr).value(), value) << node.attribute("name").value() << " " << attr;
  }
}

// Checks each pair of element name and tag. The first missing element ends this helper, so the
// pairs after it go unchecked, but the calling test continues with its next statement. A wrong tag
// is reported without stopping.
void expectNamed(const pugi::xml_document& doc, const std::vector<std::pair<const char*, const char*>>& elements) {
  for (const auto& [name, tag] : elements) {
    pugi::xml_node n = named(doc, name);
    ASSERT_TRUE(n) << name << " is missing";
    EXPECT_STREQ(n.name(), tag) << name;
  }
}

// Takes only direct children with the given tag, in document order. Comparing the result with a
// full list therefore checks order and completeness together: an added, dropped or moved child
// fails, and a child without a name shows up as an empty string.
std::vector<std::string> childNames(pugi::xml_node node, const char* tag) {
  std::vector<std::string> out;
  for (pugi::xml_node c : node.children(tag)) out.push_back(c.attribute("name").value());
  return out;
}

}  // namespace

TEST(Layouts, LoginWindowRootAndNamedElements) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "LAYOUT", "XML_LOGIN_WND", doc));
  expectAttributes(doc.child("LOOM"), {{"name", "loginWindow"}, {"title", "title"}, {"bigIcon", "ICON_LOGO:45"},
                                       {"smallIcon", "ICON_LOGO:32"}, {"width", "420"}, {"height", "620"},
                                       {"resizable", "0"}, {"wndType", "normal"}, {"appWnd", "0"},
                                       {"translucent", "1"}, {"alpha", "255"}, {"margin", "5,5,5,5"},
                                       {"trCtx", "dlg_login"}});
  expectNamed(doc, {{"btn_close", "imgbtn"}, {"btn_min", "imgbtn"}, {"text_slogan", "text"},
                    {"btn_tab_email", "button"}, {"btn_tab_account", "button"}, {"btn_tab_anonymous", "button"},
                    {"page_email_login", "window"}, {"page_account_login", "window"},
                    {"page_anonymous_login", "window"}, {"text_login_with_email", "text"},
                    {"text_login_with_account", "text"}, {"edit_email", "edit"}, {"edit_email_password", "edit"},
                    {"edit_account_id", "edit"}, {"edit_account_password", "edit"},
                    {"check_remember_email", "check"}, {"check_remember_account", "check"},
                    {"link_forgot_password", "link"}, {"link_retrieve_account", "link"},
                    {"btn_email_login", "button"}, {"btn_account_login", "button"},
                    {"text_anonymous_title", "text"}, {"text_anonymous_desc", "text"},
                    {"btn_anonymous_login", "button"}, {"text_login_agreement", "text"}, {"link_privacy", "link"},
                    {"text_and", "text"}, {"link_terms", "link"}, {"combo_language", "combobox"},
                    {"text_version", "text"}, {"loading_login", "window"}, {"loading_spinner_container", "window"},
                    {"loading_text", "text"}, {"error_container", "window"}, {"text_error", "text"}});
  for (int i = 1; i <= 8; ++i) {
    pugi::xml_node dot = named(doc, "loading_dot_" + std::to_string(i));
    ASSERT_TRUE(dot) << i;
    // Comparing two nodes asks whether they are the same node of the document, not whether they
    // look alike. Each dot must sit directly in the container; one wrapped in a further element
    // fails.
    EXPECT_EQ(dot.parent(), named(doc, "loading_spinner_container"));
  }
  EXPECT_STREQ(named(doc, "btn_close").attribute("skin").value(), "_skin.sys.btn.close");
  EXPECT_STREQ(named(doc, "btn_close").attribute("tip").value(), "close");
  // The three tabs side by side in one header; the pages stacked on one area, only e-mail shown.
  EXPECT_EQ(named(doc, "btn_tab_email").parent(), named(doc, "btn_tab_anonymous").parent());
  EXPECT_EQ(named(doc, "page_email_login").parent(), named(doc, "page_anonymous_login").parent());
  // An empty value here means the e-mail page carries no visible attribute (or an empty one),
  // while the other two pages must be switched off with an explicit "0".
  EXPECT_STREQ(named(doc, "page_email_login").attribute("visible").value(), "");
  EXPECT_STREQ(named(doc, "page_account_login").attribute("visible").value(), "0");
  EXPECT_STREQ(named(doc, "page_anonymous_login").attribute("visible").value(), "0");
  for (const char* hidden : {"loading_login", "error_container"}) {
    EXPECT_STREQ(named(doc, hidden).attribute("visible").value(), "0") << hidden;
  }
  for (const char* field : {"edit_email", "edit_email_password", "edit_account_id", "edit_account_password"}) {
    expectAttributes(named(doc, field), {{"notifyChange", "1"}, {"autoSel", "1"}, {"cueColor", "#475569"},
                                         {"colorText", "#f1f5f9"}, {"font", "size:14"}, {"vscrollBar", "0"}});
  }
  EXPECT_STREQ(named(doc, "edit_email_password").attribute("password").value(), "1");
  EXPECT_STREQ(named(doc, "btn_email_login").attribute("skin").value(), "skin_btn_login_gradient");
  EXPECT_STREQ(named(doc, "btn_anonymous_login").attribute("skin").value(), "skin_btn_anonymous_gradient");

  pugi::xml_node combo = named(doc, "combo_language");
  expectAttributes(combo, {{"dropDown", "1"}, {"dropHeight", "300"}});
  EXPECT_STREQ(combo.child("listStyle").attribute("itemHeight").value(), "30");
  // The texts are gathered in document order, so the comparison fixes the position of each
  // language as well as its spelling.
  std::vector<std::string> items;
  for (pugi::xml_node item : combo.child("items").children("item")) items.push_back(item.attribute("text").value());
  EXPECT_EQ(items, (std::vector<std::string>{"简体中文", "English", "繁體中文", "日本語", "한국어", "Русский", "ภาษาไทย",
                                             "Bahasa Indonesia", "العربية", "Español", "Português", "Deutsch",
                                             "Français"}));
  // An empty node as next sibling means that loading_login is the last child of its parent. An
  // element added after it in the layout would fail here.
  EXPECT_EQ(named(doc, "loading_login").next_sibling(), pugi::xml_node()) << "the overlay lies over everything";
}

TEST(Layouts, MainWindowRootAndNamedElements) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "LAYOUT", "XML_MAINWND", doc));
  expectAttributes(doc.child("LOOM"), {{"name", "mainWindow"}, {"title", "title"}, {"bigIcon", "ICON_LOGO:45"},
                                       {"smallIcon", "ICON_LOGO:32"}, {"width", "370"}, {"height", "600"},
                                       {"resizable", "0"}, {"wndType", "appMain"}, {"appWnd", "1"},
                                       {"translucent", "1"}, {"alpha", "255"}, {"margin", "5,5,5,5"},
                                       {"trCtx", "dlg_main"}});
  expectNamed(doc, {{"btn_close", "imgbtn"}, {"btn_min", "imgbtn"}, {"btn_menu", "imgbtn"},
                    {"tabctrl_main", "tabctrl"}, {"text_welcome", "text"}, {"text_user_id", "text"},
                    {"text_expire_time", "text"}, {"btn_setting", "imgbtn"}, {"btn_shopping", "imgbtn"},
                    {"combobox_cluster_select", "combobox"}, {"tabctrl_connect", "tabctrl"},
                    {"btn_start_connect", "imgbtn"}, {"txt_start_connect", "text"},
                    {"loading_connecting", "loading"}, {"btn_cancel_connect", "imgbtn"},
                    {"txt_cancel_connect", "text"}, {"btn_stop_connect", "imgbtn"}, {"txt_stop_connect", "text"},
                    {"btn_buy", "imgbtn"}, {"link_home", "link"}, {"text_app_version", "text"},
                    {"link_alarm", "link"}, {"btn_shopping_backward", "imgbtn"}, {"listview_product", "listview"},
                    {"btn_setting_backward", "imgbtn"}, {"text_network_protocol_selection", "text"},
                    {"radio_udp", "radio"}, {"text_default_fast_speed", "text"}, {"radio_tcp", "radio"},
                    {"text_prevent_blocking", "text"}, {"text_feature_not_available", "text"},
                    {"btn_logout", "button"}});
  pugi::xml_node tabs = named(doc, "tabctrl_main");
  expectAttributes(tabs, {{"curSel", "1"}, {"tabHeight", "0"}, {"animateSteps", "10"}});
  // The whole list of pages is compared, because tabctrl_main names its starting page by position
  // through curSel; inserting a page in front would shift it.
  EXPECT_EQ(childNames(tabs, "page"),
            (std::vector<std::string>{"page_welcome", "page_main", "page_shopping", "page_setting"}));
  pugi::xml_node connect = named(doc, "tabctrl_connect");
  expectAttributes(connect, {{"curSel", "0"}, {"tabHeight", "0"}});
  EXPECT_EQ(childNames(connect, "page"),
            (std::vector<std::string>{"page_unconnected", "page_connecting", "page_connected"}));
  // Each of the three connection pages has to be the direct parent of its own control, so moving a
  // control into a nested window of the same page also fails.
  EXPECT_EQ(named(doc, "btn_start_connect").parent(), named(doc, "page_unconnected"));
  EXPECT_EQ(named(doc, "loading_connecting").parent(), named(doc, "page_connecting"));
  EXPECT_EQ(named(doc, "btn_stop_connect").parent(), named(doc, "page_connected"));
  for (const char* onMain : {"text_user_id", "combobox_cluster_select", "btn_buy", "link_home", "link_alarm"}) {
    // Unlike the parent checks above, this accepts any depth below page_main. It compares nodes
    // and not names, so btn_buy passes only when the first btn_buy of the document is the one on
    // this page.
    EXPECT_TRUE(named(doc, "page_main").find_node([&](pugi::xml_node n) { return n == named(doc, onMain); }))
        << onMain;
  }
  pugi::xml_node combo = named(doc, "combobox_cluster_select");
  expectAttributes(combo, {{"dropDown", "1"}, {"dropHeight", "300"}, {"curSel", "-1"}});
  expectAttributes(combo.child("listStyle"), {{"iconSkin", "skin_icon_flags"}, {"itemHeight", "42"}});
  pugi::xml_node placeholder = combo.child("items").child("item");
  expectAttributes(placeholder, {{"icon", "1"}, {"data", "100"}});
  // Exactly one item, the placeholder, may be in the list; a second one written into the layout
  // fails.
  EXPECT_FALSE(placeholder.next_sibling("item"));
  EXPECT_STREQ(named(doc, "loading_connecting").attribute("skin").value(), "skin_image_connecting_png");
  EXPECT_STREQ(named(doc, "radio_udp").attribute("checked").value(), "1");
  EXPECT_STREQ(named(doc, "radio_tcp").attribute("enable").value(), "0");

  pugi::xml_node list = named(doc, "listview_product");
  expectAttributes(list, {{"dividerSize", "0"}, {"wantTab", "1"}, {"colorBkgnd", "@color/white"}});
  // The template describes one row of the product list. find_child_by_attribute looks only at its
  // direct children, so the btn_buy found below is the one in the row, a button, and not the
  // imgbtn of the main page.
  pugi::xml_node tmpl = list.child("template");
  expectAttributes(tmpl, {{"itemHeight", "50"}, {"colorHover", "#eeeeee"}, {"colorSelected", "#00cccc"},
                          {"trackMouseEvent", "1"}});
  EXPECT_STREQ(tmpl.find_child_by_attribute("name", "text_product").name(), "text");
  EXPECT_STREQ(tmpl.find_child_by_attribute("name", "text_price").name(), "text");
  EXPECT_STREQ(tmpl.find_child_by_attribute("name", "btn_buy").name(), "button");
  EXPECT_STREQ(tmpl.find_child_by_attribute("name", "btn_buy").child_value(), "buy");
  // The player has no name to look up here, so it is found by its tag and skin together, anywhere
  // in the document.
  EXPECT_TRUE(doc.find_node([](pugi::xml_node n) {
    return std::string(n.name()) == "gifplayer" && std::string(n.attribute("skin").value()) == "gif_loading";
  }));
}

// Gathers the names that are defined, then walks every element below the root of both layouts and
// looks up each name it refers to. The checks are EXPECT, so one run lists all the unresolved
// references and not just the first.
TEST(Layouts, EveryNamedSkinClassStringAndColourExists) {
  ResourceDocuments docs;
  std::set<std::string> strings, colors, classes;
  // In the string and colour documents the tag of an element is itself the name, while a style
  // class carries its name in an attribute.
  for (pugi::xml_node s : docs.strings.child("string").children()) strings.insert(s.name());
  for (pugi::xml_node c : docs.colors.child("color").children()) colors.insert(c.name());
  for (pugi::xml_node c : docs.uidef.child("uidef").child("style").children("class")) classes.insert(c.attribute("name").value());
  // Written in lower case because attribute names are lowered before the lookup. A new entry with
  // a capital letter would never match, and the skins it names would go unchecked.
  const std::set<std::string> skinAttributes = {"skin", "ncskin", "btnskin", "iconskin", "itemskin", "tabskin", "focusskin"};
  const std::set<std::string> windowTags = {"window", "text", "link", "button", "imgbtn", "img", "check", "radio",
                                            "edit", "combobox", "tabctrl", "page", "listview", "caption",
                                            "gifplayer", "loading", "icon", "root"};
  // Tags that hold data or settings for the element around them. They are compared with their case
  // as written, so "listStyle" is known and "liststyle" is reported as unknown.
  const std::set<std::string> dataTags = {"items", "item", "dropdownStyle", "listStyle", "template"};
  for (const pugi::xml_document* layout : {&docs.login, &docs.main}) {
    std::set<std::string> skins = docs.skinsVisibleTo(*layout);
    // A fresh copy for each layout: the classes of uidef are shared, but those a layout defines
    // itself must not count as known in the other one. The skins are asked for per layout for the
    // same reason.
    std::set<std::string> ownClasses = classes;
    for (pugi::xml_node c : layout->child("LOOM").child("style").children("class")) ownClasses.insert(c.attribute("name").value());
    pugi::xml_node root = layout->child("LOOM").child("root");
    ASSERT_TRUE(root);
    // The path takes in the root element itself, so its own skin and class are checked too.
    for (const pugi::xpath_node& n : root.select_nodes("descendant-or-self::*")) {
      pugi::xml_node e = n.node();
      std::string tag = e.name();
      EXPECT_TRUE(windowTags.count(tag) || dataTags.count(tag)) << "unknown element " << tag;
      for (pugi::xml_attribute a : e.attributes()) {
        std::string attr = a.name(), value = a.value();
        std::string lowered;
        // std::tolower is defined only for values of an unsigned char (and EOF); without the cast
        // a negative char would be out of its range.
        for (char c : attr) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (skinAttributes.count(lowered)) {
          EXPECT_TRUE(skins.count(value)) << tag << " " << attr << "=" << value;
        }
        if (lowered == "class") {
          EXPECT_TRUE(ownClasses.count(value)) << "style class " << value;
        }
        // The prefix "@string/" is 8 characters long and "@color/" 7, which gives the positions to
        // cut from: "@color/white" leaves "white". A value without a prefix, such as "#eeeeee", is
        // taken as literal and passes unchecked.
        if (value.rfind("@string/", 0) == 0) {
          EXPECT_TRUE(strings.count(value.substr(8))) << value;
        }
        if (value.rfind("@color/", 0) == 0) {
          EXPECT_TRUE(colors.count(value.substr(7))) << value;
        }
        // A position has either two parts or four, which means one comma or three: "10,20" passes
        // and "10,20,30" fails. The parts themselves are not checked.
        if (lowered == "pos") {
          size_t commas = std::count(value.begin(), value.end(), ',');
          EXPECT_TRUE(commas == 1 || commas == 3) << tag << " pos=" << value;
        }
      }
      // A reference may also be the text between the tags. get gives the element's own text, or an
      // empty string when it has none; text in nested elements is checked when the loop reaches
      // them.
      std::string text = e.text().get();
      if (text.rfind("@string/", 0) == 0) {
        EXPECT_TRUE(strings.count(text.substr(8))) << text;
      }
    }
  }
}

TEST(Layouts, TrayMenuAsTheMainWindowHandlesIt) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "SMENUEX", "MENU", doc));
  pugi::xml_node root = doc.child("menuRoot");
  expectAttributes(root, {{"itemHeight", "24"}, {"iconPos", "4,4"}, {"textOffset", "5"}, {"iconBarWidth", "24"},
                          {"maxWidth", "180"}, {"minWidth", "120"}, {"margin", "1,1,1,1"}, {"trCtx", "menu"},
                          {"colorBorder", "#888888"}, {"colorBkgnd", "#008888ff"}});
  // Each entry becomes tag and id joined by a colon. A separator has no id and turns into "sep:",
  // so one list fixes the order of the items, their ids and the places of the separators.
  std::vector<std::string> order;
  for (pugi::xml_node item : root.children()) {
    order.push_back(std::string(item.name()) + ":" + item.attribute("id").value());
    // Only real items carry a font and text colours; a separator would fail the comparison.
    if (std::string(item.name()) == "menuItem") {
      expectAttributes(item, {{"font", "face:微软雅黑,size:14"}, {"colorText", "#000000ff"}, {"colorTextSel", "#ffffff"}});
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"menuItem:2", "menuItem:3", "sep:", "menuItem:1", "sep:"}));
  // Looked up by id and not by position, so these two checks hold on to the exit item wherever it
  // stands; its place is fixed by the list above.
  EXPECT_STREQ(root.find_child_by_attribute("id", "1").attribute("hotKey").value(), "x");
  EXPECT_STREQ(root.find_child_by_attribute("id", "1").child_value(), "退出(&X)");
}
