// The system's language as the language manager sees it: the locale variables, read through
// GetUserDefaultUILanguage, mapped to one of the thirteen languages.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/language_manager.h"

namespace {

// One row of the table below; a null pointer means the variable is not set.
struct LocaleCase {
  const wchar_t* language;     // LANGUAGE
  const wchar_t* lcAll;        // LC_ALL
  const wchar_t* lcMessages;   // LC_MESSAGES
  const wchar_t* lang;         // LANG
  const wchar_t* expected;
  bool warned;                 // "Unknown system language"
};

// Collects the log lines written during a test, so a case can check both the language chosen and
// whether the fallback warning was logged.
class SystemLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppLogSink([this](const AppLogLine& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must go before the fixture is destroyed.
    setAppLogSink(nullptr);
    for (const wchar_t* name : kNames) SetEnvironmentVariableW(name, nullptr);
  }
  void setLocale(const LocaleCase& c) {
    const wchar_t* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
    // A null value deletes the variable, which clears what the previous case left. The values must
    // stand in the same order as kNames.
    for (int i = 0; i < 4; ++i) SetEnvironmentVariableW(kNames[i], values[i]);
  }
  bool warned() const {
    for (const AppLogLine& line : lines_) {
      // Compares the whole line, so a change to the logged wording must be made here too.
      if (line.text == "[LanguageManager] Unknown system language, defaulting to English") return true;
    }
    return false;
  }

  static constexpr const wchar_t* kNames[4] = {L"LANGUAGE", L"LC_ALL", L"LC_MESSAGES", L"LANG"};
  std::vector<AppLogLine> lines_;
};

// Cuts each character to one byte, which is enough for the ASCII locale names and codes used here.
std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST_F(SystemLanguage, LocalesMapToTheLanguageTable) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, L"de_DE.UTF-8", L"de_DE", false},
      {nullptr, nullptr, nullptr, L"zh_CN.UTF-8", L"zh_CN", false},
      {nullptr, nullptr, nullptr, L"zh_TW.UTF-8", L"zh_TW", false},
      {nullptr, nullptr, nullptr, L"zh_HK.UTF-8", L"zh_TW", false},  // Hong Kong, sub-language 3
      {nullptr, nullptr, nullptr, L"zh_MO.UTF-8", L"zh_TW", false},  // Macao, 5
      {nullptr, nullptr, nullptr, L"zh_SG.UTF-8", L"zh_CN", false},  // Singapore, 4
      {nullptr, nullptr, nullptr, L"zh_Hant", L"zh_TW", false},
      {nullptr, nullptr, nullptr, L"ja_JP.UTF-8", L"ja_JP", false},
      {nullptr, nullptr, nullptr, L"ko_KR.EUC-KR", L"ko_KR", false},
      {nullptr, nullptr, nullptr, L"ru_RU.UTF-8@euro", L"ru_RU", false},
      {nullptr, nullptr, nullptr, L"th_TH.UTF-8", L"th_TH", false},
      {nullptr, nullptr, nullptr, L"id_ID.UTF-8", L"id_ID", false},
      {nullptr, nullptr, nullptr, L"ar_EG.UTF-8", L"ar_SA", false},
      {nullptr, nullptr, nullptr, L"es_MX.UTF-8", L"es_ES", false},
      {nullptr, nullptr, nullptr, L"pt_PT.UTF-8", L"pt_BR", false},
      {nullptr, nullptr, nullptr, L"fr_CA.UTF-8", L"fr_FR", false},
      {nullptr, nullptr, nullptr, L"en_GB.UTF-8", L"en_US", false},
      {nullptr, nullptr, nullptr, L"it_IT.UTF-8", L"en_US", true},  // a language no table serves
      {nullptr, nullptr, nullptr, L"eo", L"en_US", true},
      {nullptr, nullptr, nullptr, L"C.UTF-8", L"en_US", false},
      {nullptr, nullptr, nullptr, nullptr, L"en_US", false},  // nothing set: the plain C locale
      {nullptr, L"ko_KR.UTF-8", nullptr, L"de_DE.UTF-8", L"ko_KR", false},  // LC_ALL before LANG
      {nullptr, nullptr, L"pt_BR.UTF-8", L"de_DE.UTF-8", L"pt_BR", false},  // LC_MESSAGES before LANG
      {L"fr:de", nullptr, nullptr, L"en_US.UTF-8", L"fr_FR", false},       // LANGUAGE's first entry
      {L"ja", nullptr, nullptr, L"C", L"en_US", false},                    // ignored under the C locale
  };
  for (const LocaleCase& c : cases) {
    // Without this, a warning from an earlier case would still be found by warned().
    lines_.clear();
    setLocale(c);
    std::wstring code = LanguageManager::GetInstance().GetSystemLanguage();
    // LANG may be null in a case, and a wstring cannot be built from a null pointer.
    EXPECT_EQ(narrow(code), narrow(c.expected)) << "LANG=" << narrow(c.lang ? c.lang : L"");
    // Tells English as a match from English as a fallback: C.UTF-8 and it_IT.UTF-8 both give
    // en_US, but only the second must warn.
    EXPECT_EQ(warned(), c.warned) << narrow(c.expected);
    // Stops the test here when nothing was logged, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(lines_.empty());
    EXPECT_STREQ(lines_.front().category, "language");
    // rfind with position 0 can match only at the start, so this is a prefix check. The ID line
    // must come first, ahead of any warning.
    EXPECT_EQ(lines_.front().text.rfind("[LanguageManager] System language ID: Primary=", 0), 0u);
  }
}

TEST(LanguageTable, ThirteenLanguagesInTheSelectorsOrder) {
  const char* codes[] = {"zh_CN", "en_US", "zh_TW", "ja_JP", "ko_KR", "ru_RU", "th_TH",
                         "id_ID", "ar_SA", "es_ES", "pt_BR", "de_DE", "fr_FR"};
  // Checks both directions, index to code and code to index. The codes array has thirteen entries,
  // so kLanguageCount must not exceed that; a new language needs its code added here at the same
  // position.
  for (int i = 0; i < kLanguageCount; ++i) {
    EXPECT_EQ(narrow(kLanguageTable[i].code), codes[i]);
    EXPECT_EQ(languageIndex(kLanguageTable[i].code), i);
  }
  EXPECT_EQ(languageIndex(L"zh_cn"), -1) << "codes compare exactly";
  EXPECT_EQ(languageIndex(L""), -1);
  // MAKELANGID puts the sub-language above the low ten bits, so primary 0x04 with sub-language
  // 0x03 is 0x0C04. For Chinese the sub-language decides between the two scripts.
  EXPECT_EQ(narrow(languageCodeOf(MAKELANGID(0x04, 0x03))), "zh_TW");
  EXPECT_EQ(narrow(languageCodeOf(MAKELANGID(0x04, 0x04))), "zh_CN");
  // This is 0x0410, Italian, which has no table and so falls back to English.
  EXPECT_EQ(narrow(languageCodeOf(MAKELANGID(0x10, 0x01))), "en_US");
}
