// The user's interface language is the locale the environment names for messages, as gettext
// reads it: the first of LC_ALL, LC_MESSAGES and LANG that is set, unless LANGUAGE (its first
// entry) overrides it; LANGUAGE counts only when that locale is not the plain C locale.
// "ll_CC.codeset@modifier" becomes the Windows language identifier of language ll and region CC.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

struct Region {
  const char* region;  // empty: any
  WORD sub;
};

struct LanguageRow {
  const char* language;
  WORD primary;
  Region regions[6];
};

// Primary and sub-language values are Windows' own. Regions not listed take the default.
const LanguageRow kLanguages[] = {
    {"ar", 0x01, {{"SA", 0x01}, {"EG", 0x03}, {"", 0x01}}},
    {"zh", 0x04, {{"TW", 0x01}, {"CN", 0x02}, {"HK", 0x03}, {"SG", 0x04}, {"MO", 0x05}, {"", 0x02}}},
    {"de", 0x07, {{"AT", 0x03}, {"CH", 0x02}, {"", 0x01}}},
    {"en", 0x09, {{"US", 0x01}, {"GB", 0x02}, {"AU", 0x03}, {"CA", 0x04}, {"", 0x01}}},
    {"es", 0x0A, {{"ES", 0x03}, {"MX", 0x02}, {"", 0x03}}},
    {"fr", 0x0C, {{"BE", 0x02}, {"CA", 0x03}, {"CH", 0x04}, {"", 0x01}}},
    {"he", 0x0D, {{"", 0x01}}},
    {"it", 0x10, {{"CH", 0x02}, {"", 0x01}}},
    {"ja", 0x11, {{"", 0x01}}},
    {"ko", 0x12, {{"", 0x01}}},
    {"nl", 0x13, {{"BE", 0x02}, {"", 0x01}}},
    {"pl", 0x15, {{"", 0x01}}},
    {"pt", 0x16, {{"BR", 0x01}, {"PT", 0x02}, {"", 0x01}}},
    {"ru", 0x19, {{"", 0x01}}},
    {"sv", 0x1D, {{"", 0x01}}},
    {"th", 0x1E, {{"", 0x01}}},
    {"tr", 0x1F, {{"", 0x01}}},
    {"id", 0x21, {{"", 0x01}}},
    {"uk", 0x22, {{"", 0x01}}},
    {"vi", 0x2A, {{"", 0x01}}},
};

// The plain C locale, or none at all, is how an English system shows itself.
const LANGID kEnglishUs = MAKELANGID(0x09, 0x01);

std::string variable(const wchar_t* name) {
  wchar_t buffer[256];
  DWORD length = GetEnvironmentVariableW(name, buffer, 256);
  if (length == 0 || length >= 256) return std::string();
  std::string out;
  for (DWORD i = 0; i < length; ++i) out += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  return out;
}

LANGID fromLocale(std::string locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return kEnglishUs;
  std::string language = locale.substr(0, locale.find_first_of("_-"));
  std::string rest = language.size() < locale.size() ? locale.substr(language.size() + 1) : std::string();
  // A script may stand between language and region (zh_Hant_HK); Chinese scripts decide alone.
  std::string region = rest.substr(rest.find_first_of("_-") == std::string::npos ? 0 : rest.find_first_of("_-") + 1);
  if (language == "zh" && rest.rfind("Hant", 0) == 0 && region.size() != 2) region = "TW";
  if (language == "zh" && rest.rfind("Hans", 0) == 0 && region.size() != 2) region = "CN";
  for (const LanguageRow& row : kLanguages) {
    if (language != row.language) continue;
    for (const Region& r : row.regions) {
      if (r.region != nullptr && (r.region[0] == '\0' || region == r.region)) return MAKELANGID(row.primary, r.sub);
    }
  }
  return MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
}

bool isPlainC(const std::string& locale) {
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX";
}

}  // namespace

extern "C" LANGID GetUserDefaultUILanguage(void) {
  std::string locale;
  for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LANG"}) {
    locale = variable(name);
    if (!locale.empty()) break;
  }
  if (isPlainC(locale)) return kEnglishUs;
  std::string list = variable(L"LANGUAGE");
  std::string first = list.substr(0, list.find(':'));
  return fromLocale(first.empty() ? locale : first);
}
