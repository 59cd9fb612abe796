/*
 * Turns the words of a command line into a Command without touching the system. sortWords first
 * separates key=value pairs from the plain words; parseCommand then matches the leading keywords
 * to choose the action, and take fills the fields in order from what follows. Words left over at
 * the end are an error, so a command is not carried out with part of it ignored.
 */
#include "command.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace netsh {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return s;
}

// Splits the words into keywords in order and key=value pairs.
struct Words {
  std::vector<std::string> positional;
  std::map<std::string, std::string> named;
};

// A word counts as a pair only if its key is listed; otherwise it stays whole among the positional
// words. Keys ignore case, values keep theirs, and a repeated key keeps its last value.
bool sortWords(const std::vector<std::string>& words, Words* out, std::string* error) {
  static const char* const kKeys[] = {"interface", "prefix", "nexthop", "address", "mask", "store"};
  for (const std::string& w : words) {
    const size_t eq = w.find('=');
    const std::string key = eq == std::string::npos ? std::string() : lower(w.substr(0, eq));
    if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys)) {
      out->named[key] = w.substr(eq + 1);
    } else {
      out->positional.push_back(w);
    }
  }
  auto store = out->named.find("store");
  if (store != out->named.end() && lower(store->second) != "active") {
    *error = "only store=active is supported: settings here do not outlive a restart";
    return false;
  }
  return true;
}

// The next positional value, unless it was given by name.
bool take(Words& w, size_t& next, const char* key, std::string* value, bool optional = false) {
  auto named = w.named.find(key);
  if (named != w.named.end()) {
    *value = named->second;
    return true;
  }
  if (next < w.positional.size()) {
    *value = w.positional[next++];
    return true;
  }
  return optional;
}

}  // namespace

int maskPrefixLength(const std::string& mask) {
  in_addr a;
  if (inet_pton(AF_INET, mask.c_str(), &a) != 1) return -1;
  const uint32_t m = ntohl(a.s_addr);
  const uint32_t inverted = ~m;
  if ((inverted & (inverted + 1)) != 0) return -1;  // the ones must come first
  return __builtin_popcount(m);
}

bool parseCommand(const std::vector<std::string>& words, Command* c, std::string* error) {
  *c = Command{};
  Words w;
  if (!sortWords(words, &w, error)) return false;
  std::vector<std::string> lowered;
  // The lowered copy serves only to match keywords; values are taken from w.positional, where an
  // interface name keeps its case.
  for (const std::string& p : w.positional) lowered.push_back(lower(p));
  auto starts = [&](std::initializer_list<const char*> keys) {
    if (lowered.size() < keys.size()) return false;
    size_t i = 0;
    for (const char* k : keys) {
      if (lowered[i++] != k) return false;
    }
    return true;
  };
  size_t next = 0;
  std::string extra;
  if (starts({"interface", "ipv6", "add", "route"}) || starts({"interface", "ipv6", "delete", "route"})) {
    c->action = lowered[2] == "add" ? Action::AddRoute6 : Action::DeleteRoute6;
    next = 4;
    if (!take(w, next, "prefix", &c->prefix) || !take(w, next, "interface", &c->interface) ||
        !take(w, next, "nexthop", &c->nexthop, true)) {
      *error = "a route needs a prefix and an interface";
      return false;
    }
  } else if (starts({"interface", "ipv6", "set", "address"}) || starts({"interface", "ipv6", "delete", "address"})) {
    c->action = lowered[2] == "set" ? Action::SetAddress6 : Action::DeleteAddress6;
    next = 4;
    if (!take(w, next, "interface", &c->interface) || !take(w, next, "address", &c->address)) {
      *error = "an address needs an interface and an address";
      return false;
    }
  } else if (starts({"interface", "ip", "set", "address"})) {
    c->action = Action::SetAddress4;
    next = 4;
    std::string source, mask;
    // The calls run left to right and each may consume a word, so their order is the order of the
    // command. "source" is not a listed key, so static has to be a plain word.
    if (!take(w, next, "interface", &c->interface) || !take(w, next, "source", &source) ||
        lower(source) != "static" || !take(w, next, "address", &c->address) || !take(w, next, "mask", &mask)) {
      *error = "usage: interface ip set address NAME static ADDRESS MASK";
      return false;
    }
    c->prefixLength = maskPrefixLength(mask);
    in_addr a;
    if (c->prefixLength < 0 || inet_pton(AF_INET, c->address.c_str(), &a) != 1) {
      *error = "not an IPv4 address and mask: " + c->address + " " + mask;
      return false;
    }
  } else if ((starts({"interface", "ip", "set"}) || starts({"interface", "ip", "add"}) ||
              starts({"interface", "ip", "delete"})) &&
             lowered.size() > 3 && (lowered[3] == "dns" || lowered[3] == "wins")) {
    // Returns before the check for leftover words, since execute refuses this action whatever its
    // arguments are.
    c->action = Action::ServerList;
    return true;
  } else {
    *error = "unknown command";
    return false;
  }
  // No pair is stored under an empty key, so this finds only a leftover positional word.
  if (take(w, next, "", &extra)) {
    *error = "unexpected word: " + extra;
    return false;
  }
  return true;
}

}  // namespace netsh
