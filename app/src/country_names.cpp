/*
 * Looks up a country's Chinese name and flag index by code in one shared table, built on the first
 * call; keys are lowercase, so "US" is not found.
 */
#include "app/country_names.h"

#include <map>

namespace {

struct Country {
  const char* name;
  int flag;
};

const std::map<std::string, Country>& countries() {
  static const std::map<std::string, Country> table = {
      {"au", {"澳大利亚", 0}}, {"ca", {"加拿大", 1}}, {"ch", {"瑞士", 2}},   {"cn", {"中国", 3}},
      {"de", {"德国", 4}},     {"fr", {"法国", 5}},   {"gb", {"英国", 6}},   {"hk", {"香港", 7}},
      {"in", {"印度", 8}},     {"it", {"意大利", 9}}, {"jp", {"日本", 10}},  {"kr", {"韩国", 11}},
      {"nl", {"荷兰", 12}},    {"ru", {"俄罗斯", 13}}, {"sg", {"新加坡", 14}}, {"tw", {"台湾", 15}},
      {"us", {"美国", 16}},
  };
  return table;
}

}  // namespace

std::string countryNameZh(const std::string& code) {
  auto it = countries().find(code);
  // An unknown code is returned as its own name, so callers still have text to show.
  return it == countries().end() ? code : it->second.name;
}

int countryFlagIndex(const std::string& code) {
  // -1 marks an unknown code, since 0 is a real index ("au").
  auto it = countries().find(code);
  return it == countries().end() ? -1 : it->second.flag;
}
