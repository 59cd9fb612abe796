// No translated text is wider than the element that shows it: each layout's elements are
// measured from their positions at the window's size, each text with the real fonts (the
// drawing layer's, over the program's font configuration), in all thirteen languages.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "resource_set.h"

namespace {

const char* const kTables[] = {"LANG_CN", "LANG_EN", "LANG_ZH_TW", "LANG_JA_JP", "LANG_KO_KR",
                               "LANG_RU_RU", "LANG_TH_TH", "LANG_ID_ID", "LANG_AR_SA", "LANG_ES_ES",
                               "LANG_PT_BR", "LANG_DE_DE", "LANG_FR_FR"};

std::wstring wideOf(const std::string& utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], static_cast<int>(out.size()));
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

struct Font {
  int size = 15;  // the UI definition's default
  bool bold = false;
};

int plainWidth(const std::wstring& wide, Font font);

Font parseFont(const std::string& description, Font font) {
  size_t at = 0;
  while (at < description.size()) {
    size_t comma = description.find(',', at);
    std::string item = description.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      std::string key = item.substr(0, colon), value = item.substr(colon + 1);
      if (key == "size") font.size = std::stoi(value);
      if (key == "bold") font.bold = value != "0";
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return font;
}

bool isEmoji(wchar_t c) { return c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF); }

// The drawing layer measures a colour emoji at the bitmap font's own strike (136 pixels)
// whatever the size asked; an emoji is counted here as one em plus a little, as it is drawn
// once the layer scales that font.
int textWidth(const std::string& text, Font font) {
  std::wstring all = wideOf(text), plain;
  int emoji = 0;
  for (wchar_t c : all) {
    if (isEmoji(c)) {
      ++emoji;
    } else if (c != 0xFE0F) {
      plain += c;
    }
  }
  return plainWidth(plain, font) + emoji * (font.size + 2);
}

int plainWidth(const std::wstring& wide, Font font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontW(-font.size, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             CLEARTYPE_QUALITY, 0, L"Helvetica");
  HGDIOBJ old = SelectObject(dc, handle);
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return size.cx;
}

// The height of a text wrapped between words into a width, as the drawing layer lays it out.
int wrappedHeight(const std::string& text, Font font, int width) {
  const std::wstring wide = wideOf(text);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT handle = CreateFontW(-font.size, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             CLEARTYPE_QUALITY, 0, L"Helvetica");
  HGDIOBJ old = SelectObject(dc, handle);
  RECT rect{0, 0, width, 0};
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  SelectObject(dc, old);
  DeleteObject(handle);
  DeleteDC(dc);
  return rect.bottom - rect.top;
}

// One coordinate of a "pos" item against the parent's width; siblings' edges as far as known.
int coordinate(std::string item, int parentWidth, int previousRight) {
  char kind = item.empty() ? ' ' : item[0];
  if (kind == '|' || kind == '[' || kind == '@') item = item.substr(1);
  bool negative = !item.empty() && item[0] == '-';
  int value = std::abs(std::stoi(item));
  if (kind == '|') return parentWidth / 2 + (negative ? -value : value);
  if (kind == '[') return previousRight + (negative ? -value : value);
  return negative ? parentWidth - value : value;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    size_t comma = text.find(',', at);
    out.push_back(text.substr(at, comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

struct Box {
  pugi::xml_node node;
  int width;  // -1: sized by its content
  Font font;
};

// Every element's width, from the root's width down.
void measure(pugi::xml_node node, int width, Font font, const std::map<std::string, pugi::xml_node>& classes,
             std::vector<Box>& out) {
  int previousRight = 0;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string tag = child.name();
    if (tag == "items" || tag == "dropdownStyle" || tag == "listStyle") continue;
    Font childFont = font;
    auto cls = classes.find(child.attribute("class").value());
    if (cls != classes.end()) childFont = parseFont(cls->second.attribute("font").value(), childFont);
    childFont = parseFont(child.attribute("font").value(), childFont);
    int childWidth = width;
    std::string pos = child.attribute("pos").value();
    if (!pos.empty()) {
      std::vector<std::string> items = split(pos);
      int left = items[0][0] == ']' ? -1 : coordinate(items[0], width, previousRight);
      childWidth = -1;
      if (items.size() == 4 && left >= 0) {
        childWidth = items[2][0] == '@' ? std::stoi(items[2].substr(1)) : coordinate(items[2], width, 0) - left;
      } else if (items.size() == 4 && items[2][0] == '@') {
        childWidth = std::stoi(items[2].substr(1));
      }
      if (left >= 0 && childWidth >= 0) previousRight = left + childWidth;
    }
    out.push_back({child, childWidth, childFont});
    measure(child, childWidth < 0 ? width : childWidth, childFont, classes, out);
  }
}

using Table = std::map<std::string, std::map<std::string, std::string>>;

Table loadTable(const char* name) {
  Table t;
  pugi::xml_document doc;
  if (!ResourceSet::get().loadXml("app", "TRANSLATOR", name, doc)) return t;
  for (pugi::xml_node context : doc.child("language").children("context")) {
    for (pugi::xml_node m : context.children("message")) {
      t[context.attribute("name").value()][m.child_value("source")] = m.child_value("translation");
    }
  }
  return t;
}

std::string translate(const Table& t, const std::string& context, const std::string& key) {
  for (const std::string& ctx : {context, std::string()}) {
    auto c = t.find(ctx);
    if (c == t.end()) continue;
    auto m = c->second.find(key);
    if (m != c->second.end()) return m->second;
  }
  return key;
}

// Texts the windows put into named elements, beyond the element's own text: key and the value
// formatted after it at its longest.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kSetByCode = {
    {"btn_email_login", {{"login_button", ""}}},
    {"btn_account_login", {{"login_button", ""}}},
    {"btn_anonymous_login", {{"anonymous_login", ""}}},
    {"check_remember_email", {{"remember_account", ""}}},
    {"check_remember_account", {{"remember_account", ""}}},
    {"text_user_id", {{"user_account_display", "2147483647"}}},
    {"text_expire_time", {{"expire_time_display", "2026-12-31 23:59:59"}}},
    {"text_app_version", {{"version", "3.0.1"}}},
    {"txt_start_connect", {{"click_to_start", ""}}},
    {"txt_cancel_connect", {{"vpn_connecting", ""}}},
    {"txt_stop_connect", {{"vpn_connected", ""}}},
    {"combobox_cluster_select", {{"loading_cluster_list", ""}}},
};

struct Shown {
  std::string text;
  int width;
  std::string where;
};

void checkLayout(const char* resource, int rootWidth) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "LAYOUT", resource, doc));
  pugi::xml_node loom = doc.child("LOOM");
  std::string context = loom.attribute("trCtx").value();
  std::map<std::string, pugi::xml_node> classes;
  for (pugi::xml_node c : loom.child("style").children("class")) classes[c.attribute("name").value()] = c;
  std::vector<Box> boxes;
  measure(loom.child("root"), rootWidth, Font(), classes, boxes);
  // A drop-down list without an edit part shows its selected item (here the languages' own
  // names, not translated): each item fits beside the drop button (as wide as the box is high)
  // within the box's padding and border.
  for (const Box& box : boxes) {
    if (std::string(box.node.name()) != "combobox" || box.width < 0) continue;
    const std::vector<std::string> pos = split(box.node.attribute("pos").value());
    const std::vector<std::string> padding = split(box.node.attribute("padding").as_string("0,0,0,0"));
    const std::vector<std::string> margin = split(box.node.attribute("margin").as_string("0,0,0,0"));
    const int height = std::stoi(pos[3].substr(1));
    const int room = box.width - height - std::stoi(padding[0]) - std::stoi(padding[2]) - std::stoi(margin[0]) -
                     std::stoi(margin[2]);
    for (pugi::xml_node item : box.node.child("items").children("item")) {
      const std::string text = item.attribute("text").value();
      EXPECT_LE(textWidth(text, box.font), room)
          << resource << " " << box.node.attribute("name").value() << " item \"" << text << "\"";
    }
  }
  for (const char* tableName : kTables) {
    Table table = loadTable(tableName);
    int tabsTotal = 0, linkRow = 20;
    for (const Box& box : boxes) {
      std::string name = box.node.attribute("name").value();
      std::vector<std::string> texts;
      std::string own = box.node.child_value();
      if (box.node.first_child().type() == pugi::node_pcdata && own.rfind("@", 0) != 0) {
        texts.push_back(translate(table, context, own));
      }
      auto set = kSetByCode.find(name);
      if (set != kSetByCode.end()) {
        texts.clear();
        for (const auto& [key, value] : set->second) texts.push_back(translate(table, context, key) + value);
      }
      for (const std::string& text : texts) {
        int measured = textWidth(text, box.font);
        if (name.rfind("btn_tab_", 0) == 0) tabsTotal += measured + 20;
        if (name == "link_privacy" || name == "link_terms" || name == "text_and") linkRow += measured;
        if (box.width < 0 || name.rfind("btn_tab_", 0) == 0 || name == "link_privacy" || name == "link_terms") continue;
        std::string tag = box.node.name();
        // Buttons keep a margin round their text; a combo box its padding and drop button.
        int room = box.width - (tag == "button" ? 4 : tag == "combobox" ? 70 : tag == "check" ? 20 : 0);
        if (box.node.attribute("textMode").as_uint() & DT_WORDBREAK) {
          int height = std::stoi(split(box.node.attribute("pos").value())[3].substr(1));
          EXPECT_LE(wrappedHeight(text, box.font, room), height)
              << tableName << " " << resource << " " << name << ": \"" << text << "\" runs out of lines";
          continue;
        }
        if (box.node.attribute("multiLines").as_int() != 0) {
          int height = std::stoi(split(box.node.attribute("pos").value())[3].substr(1));
          int lines = (measured + room - 1) / room;
          EXPECT_LE(lines * (box.font.size * 4 / 3 + box.node.attribute("interHeight").as_int(5)), height + 2)
              << tableName << " " << resource << " " << name << ": \"" << text << "\" needs " << lines << " lines";
          continue;
        }
        EXPECT_LE(measured, room) << tableName << " " << resource << " " << (name.empty() ? box.node.name() : name)
                                  << ": \"" << text << "\"";
      }
    }
    if (std::string(resource) == "XML_LOGIN_WND") {
      // The tabs share their header (380 wide, 5 apart) without shrinking; the links share a row.
      EXPECT_LE(tabsTotal, 380 - 10) << tableName << " tabs";
      EXPECT_LE(linkRow, 380) << tableName << " privacy and terms links";
    }
  }
}

}  // namespace

TEST(TextWidths, LoginWindowTextsFitInEveryLanguage) { checkLayout("XML_LOGIN_WND", 420); }

TEST(TextWidths, MainWindowTextsFitInEveryLanguage) { checkLayout("XML_MAINWND", 370); }

// The tray menu grows to its widest item, up to its maximum width: every item's text, its "&"
// taken out, fits beside the icon bar in every language.
TEST(TextWidths, TrayMenuItemsFitInEveryLanguage) {
  pugi::xml_document doc;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "SMENUEX", "MENU", doc));
  pugi::xml_node root = doc.child("menuRoot");
  const std::vector<std::string> margin = split(root.attribute("margin").value());
  const int room = root.attribute("maxWidth").as_int() - root.attribute("iconBarWidth").as_int() -
                   root.attribute("textOffset").as_int() - std::stoi(margin[0]) - std::stoi(margin[2]);
  ASSERT_GT(room, 0);
  int items = 0;
  for (const char* tableName : kTables) {
    Table table = loadTable(tableName);
    for (pugi::xml_node item : root.children("menuItem")) {
      std::string text = translate(table, root.attribute("trCtx").value(), item.child_value());
      text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
      EXPECT_LE(textWidth(text, parseFont(item.attribute("font").value(), Font())), room)
          << tableName << " menu item " << item.attribute("id").value() << ": \"" << text << "\"";
      ++items;
    }
  }
  EXPECT_EQ(items, 13 * 3);
}
