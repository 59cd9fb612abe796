// Every skin names a class the framework or the application registers, uses only attributes
// that class knows, and finds its image, whose width its states divide.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "image_probe.h"
#include "resource_set.h"
#include "skin_sections.h"

namespace {

// Attribute vocabulary of each skin class beyond the base's name, alpha, enableColorize, scale.
const std::map<std::string, std::set<std::string>>& skinVocabulary() {
  // Attributes stand here in lower case because the test lowers each attribute name before it
  // looks it up; an entry with a capital would never match. The class names are compared as the
  // XML writes them.
  static const std::map<std::string, std::set<std::string>> v = {
      {"imglist", {"src", "states", "tile", "autofit", "vertical", "filterlevel", "statemap"}},
      {"imgframe", {"src", "states", "tile", "autofit", "vertical", "filterlevel", "statemap", "margin", "left", "top",
                    "right", "bottom", "margin-x", "margin-y", "margin2"}},
      {"scrollbar", {"src", "states", "tile", "autofit", "vertical", "filterlevel", "statemap", "margin",
                     "hasgripper", "hasinactive"}},
      {"button", {"colorborder", "colorborderhover", "colorborderpush", "colorborderdisable", "colorup", "coloruphover",
                  "coloruppush", "colorupdisable", "colordown", "colordownhover", "colordownpush",
                  "colordowndisable", "cornerradius", "cornerpercent"}},
      {"colorrect", {"normal", "hover", "pushdown", "disable", "normalborder", "hoverborder", "pushdownborder",
                     "disableborder", "borderwidth", "cornerradius", "cornerpercent"}},
      {"gradation", {"colorfrom", "colorto", "vertical"}},
      {"shape", {"shape"}},
      {"gif", {"src"}},
      {"skinloading", {"src"}},
  };
  return v;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects attr in lower case. "colorup" counts as a colour in any class by its prefix; the colours
// of colorrect, such as "normal" or "hoverborder", lack that prefix, so for this class everything
// but its three measures is taken as a colour. A new measure of colorrect must be excluded here
// too.
bool isColorAttribute(const std::string& skinClass, const std::string& attr) {
  return attr.rfind("color", 0) == 0 || (skinClass == "colorrect" && attr != "borderwidth" &&
                                         attr != "cornerradius" && attr != "cornerpercent");
}

}  // namespace

TEST(Skins, EverySkinIsWellFormedAndFindsItsImage) {
  ResourceDocuments docs;
  std::set<std::string> colorNames;
  // The colour table names its colours by element name, not by an attribute; these are the names
  // "@color/" texts are checked against.
  for (pugi::xml_node c : docs.colors.child("color").children()) colorNames.insert(c.name());
  for (const SkinSection& section : docs.skinSections()) {
    // Without this check a null node would have no children and the section would pass with
    // nothing tested.
    ASSERT_TRUE(section.node) << section.where << " has no skin section";
    // Starts empty for each section, so only a repeat within one section fails; two sections may
    // hold skins of the same name.
    std::set<std::string> names;
    for (pugi::xml_node skin : section.node.children()) {
      std::string cls = skin.name(), name = skin.attribute("name").value();
      SCOPED_TRACE(section.where + " " + cls + " " + name);
      EXPECT_FALSE(name.empty());
      EXPECT_TRUE(names.insert(name).second) << "a second skin of the same name is never used";
      auto vocab = skinVocabulary().find(cls);
      // Has to end the test, since vocab is dereferenced for every attribute below.
      ASSERT_NE(vocab, skinVocabulary().end()) << "no such skin class";
      for (pugi::xml_attribute a : skin.attributes()) {
        std::string attr = lower(a.name());
        if (attr == "name" || attr == "alpha" || attr == "enablecolorize" || attr == "scale") continue;
        EXPECT_TRUE(vocab->second.count(attr)) << "the class has no attribute " << a.name();
        if (cls != "shape" && isColorAttribute(cls, attr)) {
          EXPECT_TRUE(parsesAsColor(a.value(), colorNames)) << a.name() << "=" << a.value();
        }
      }
      // A missing attribute reads as an empty text, so an absent src and an empty one are treated
      // alike.
      std::string src = skin.attribute("src").value();
      if (src.empty()) {
        // The classes that may go without an image are those not named here: imgframe, button,
        // colorrect, gradation and shape. With no image there is nothing further to measure.
        EXPECT_TRUE(cls != "imglist" && cls != "gif" && cls != "skinloading" && cls != "scrollbar") << "no src";
        continue;
      }
      std::string type, resource;
      splitReference(src, type, resource);
      // A gif skin may give a bare name, which is then searched under the type gif; path()
      // upper-cases it to match the stored key.
      if (type.empty()) type = cls == "gif" ? "gif" : "";
      // The image must belong to the module of the section that names it: a skin of the system
      // library is not served by an image of the application.
      std::string file = ResourceSet::get().path(section.module, type, resource);
      ASSERT_FALSE(file.empty()) << src << " names no resource of " << section.module;
      // The probe and the width rules below are for PNG images, so a gif skin is done once its
      // file is found.
      if (cls == "gif") continue;
      ImageInfo image = probePng(file);
      ASSERT_TRUE(image.ok) << image.error;
      // A skin without the attribute has one state, and any width passes the division below.
      int states = skin.attribute("states").as_int(1);
      if (cls == "scrollbar") {
        EXPECT_EQ(image.width % 9, 0);
        // The width holds nine square cells and the height needs at least four of them: an image
        // 144 wide has cells of 16 and must be 64 high or more.
        EXPECT_GE(image.height, 4 * image.width / 9) << "rows for normal, hover, pushed and disabled";
      } else if (skin.attribute("vertical").as_int(0) == 0) {
        // The states stand side by side: a width of 96 with 3 states gives pictures of 32, while
        // 100 leaves a remainder of 1 and fails. Images marked vertical are not measured here.
        EXPECT_EQ(image.width % states, 0) << "states do not divide the width " << image.width;
      }
    }
  }
}

TEST(Skins, InventorySkinsHaveTheirClassAndStates) {
  ResourceDocuments docs;
  struct Case {
    const char* name;
    const char* cls;
    int states;
  };
  // A 1 also stands for skins that carry no states attribute, since the comparison below reads a
  // missing one as 1.
  const Case cases[] = {
      {"logo_32", "imglist", 1},          {"logo_64", "imglist", 1},
      {"skin_btn_menu", "imglist", 3},    {"skin_btn_select", "imglist", 3},
      {"skin_btn_backward", "imglist", 3}, {"skin_btn_buy", "imglist", 3},
      {"skin_img_alarm", "imglist", 1},   {"skin_icon_flags", "imglist", 17},
      {"gif_loading", "gif", 1},          {"image_init_bg170_png", "imglist", 1},
      {"image_init_bg142_png", "imglist", 1}, {"image_init_bg78_png", "imglist", 3},
      {"image_connect_bg78_png", "imglist", 3}, {"image_connected_bg78_png", "imglist", 3},
      {"image_connected_bg170_png", "imglist", 1}, {"image_connected_bg142_png", "imglist", 1},
      {"skin_image_connecting_png", "skinloading", 1}, {"image_shopping_png", "imglist", 3},
      {"image_orders_png", "imglist", 3}, {"skin_btn_logout", "button", 1},
      {"skin_btn_login_gradient", "button", 1}, {"skin_btn_anonymous_gradient", "button", 1},
      {"skin_login_bkgnd", "colorrect", 1}, {"skin_btn_login", "button", 1},
      {"flag_ic_us_mac_png", "imglist", 1}, {"flag_ic_bih_mac_png", "imglist", 1},
  };
  for (const Case& c : cases) {
    // Finds the skin by its name whatever its element is, so that a wrong class shows up as a
    // mismatch in the next check and not as a missing skin.
    pugi::xml_node skin = docs.values.child("skin").find_child_by_attribute("name", c.name);
    ASSERT_TRUE(skin) << c.name;
    EXPECT_STREQ(skin.name(), c.cls) << c.name;
    EXPECT_EQ(skin.attribute("states").as_int(1), c.states) << c.name;
  }
  int flags = 0;
  for (pugi::xml_node skin : docs.values.child("skin").children()) {
    std::string name = skin.attribute("name").value();
    if (name.rfind("flag_ic_", 0) != 0) continue;
    ++flags;
    // The skin "flag_ic_us_mac_png" must have the source "flag:flag_ic_us_mac_png".
    EXPECT_EQ(std::string(skin.attribute("src").value()), "flag:" + name) << "a flag skin names its own flag";
  }
  // Adding or removing a flag skin means changing this number. It also keeps the loop from passing
  // when no name has the prefix.
  EXPECT_EQ(flags, 87);
}

TEST(Skins, SystemLibraryHoldsTheThirtyFourBuiltInSkins) {
  const char* const names[] = {
      "_skin.sys.checkbox", "_skin.sys.radio", "_skin.sys.focuscheckbox", "_skin.sys.focusradio",
      "_skin.sys.btn.normal", "_skin.sys.scrollbar", "_skin.sys.border", "_skin.sys.dropbtn",
      "_skin.sys.tree.toggle", "_skin.sys.tree.checkbox", "_skin.sys.tab.page", "_skin.sys.header",
      "_skin.sys.split.vert", "_skin.sys.split.horz", "_skin.sys.prog.bkgnd", "_skin.sys.prog.bar",
      "_skin.sys.vert.prog.bkgnd", "_skin.sys.vert.prog.bar", "_skin.sys.slider.thumb", "_skin.sys.btn.close",
      "_skin.sys.btn.minimize", "_skin.sys.btn.maxmize", "_skin.sys.btn.restore", "_skin.sys.menu.check",
      "_skin.sys.menu.sep", "_skin.sys.menu.arrow", "_skin.sys.menu.border", "_skin.sys.menu.skin",
      "_skin.sys.icons", "_skin.sys.wnd.bkgnd", "_skin.sys.btn.prev", "_skin.sys.btn.next",
      "_skin.sys.spin.down", "_skin.sys.spin.up"};
  ResourceDocuments docs;
  std::set<std::string> present;
  for (pugi::xml_node skin : docs.sys.child("skin").children()) present.insert(skin.attribute("name").value());
  for (const char* name : names) EXPECT_TRUE(present.count(name)) << name;
  // Together with the loop above this shows that the section holds no other names: all 34 listed
  // ones are present and the set has room for no more. Being a set, it does not reveal a name used
  // twice.
  EXPECT_EQ(present.size(), 34u);
  // Check and radio boxes draw eight pictures; caption buttons four.
  for (const char* name : {"_skin.sys.checkbox", "_skin.sys.radio"}) {
    // Here a missing attribute reads as 0, not 1, so a skin that is absent or lacks its states
    // fails.
    EXPECT_EQ(docs.sys.child("skin").find_child_by_attribute("name", name).attribute("states").as_int(), 8) << name;
  }
  // The tree control's check box: normal, hover and pushed, each unchecked, checked and partly checked.
  EXPECT_EQ(docs.sys.child("skin").find_child_by_attribute("name", "_skin.sys.tree.checkbox").attribute("states").as_int(), 9);
}
