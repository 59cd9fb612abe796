// The message box's buttons speak the user's interface language: each of the program's thirteen
// languages with its own words, every other language English.
#include <windows.h>

#include <platform/user_hooks.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the text messageBoxButtonLabel returns for a button id and a language id. One test walks
// a table of thirteen languages, comparing four labels with fixed words and testing the rest for
// being present and distinct; the other covers Chinese regions, languages outside the table and an
// unknown button. No message box is opened and no window is created, so these are plain tests
// without a fixture.
const int kAllButtons[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE};

TEST(MessageBoxLabels, EachOfTheThirteenLanguagesLabelsTheButtonsInItsOwnWords) {
  const struct {
    LANGID language;
    const wchar_t *yes, *no, *ok, *cancel;
  } rows[] = {
      {MAKELANGID(0x04, 0x02), L"是", L"否", L"确定", L"取消"},                 // zh_CN
      {MAKELANGID(0x09, 0x01), L"Yes", L"No", L"OK", L"Cancel"},              // en_US
      {MAKELANGID(0x04, 0x01), L"是", L"否", L"確定", L"取消"},                 // zh_TW
      {MAKELANGID(0x11, 0x01), L"はい", L"いいえ", L"OK", L"キャンセル"},         // ja_JP
      {MAKELANGID(0x12, 0x01), L"예", L"아니요", L"확인", L"취소"},              // ko_KR
      {MAKELANGID(0x19, 0x01), L"Да", L"Нет", L"ОК", L"Отмена"},              // ru_RU
      {MAKELANGID(0x1E, 0x01), L"ใช่", L"ไม่ใช่", L"ตกลง", L"ยกเลิก"},            // th_TH
      {MAKELANGID(0x21, 0x01), L"Ya", L"Tidak", L"OK", L"Batal"},             // id_ID
      {MAKELANGID(0x01, 0x01), L"نعم", L"لا", L"موافق", L"إلغاء"},            // ar_SA
      {MAKELANGID(0x0A, 0x03), L"Sí", L"No", L"Aceptar", L"Cancelar"},        // es_ES
      {MAKELANGID(0x16, 0x01), L"Sim", L"Não", L"OK", L"Cancelar"},           // pt_BR
      {MAKELANGID(0x07, 0x01), L"Ja", L"Nein", L"OK", L"Abbrechen"},          // de_DE
      {MAKELANGID(0x0C, 0x01), L"Oui", L"Non", L"OK", L"Annuler"},            // fr_FR
  };
  std::set<std::wstring> yesWords;
  for (const auto& row : rows) {
    // Adds the language id to any failure message in this round, since the assertions alone would
    // not tell which row failed.
    SCOPED_TRACE(row.language);
    EXPECT_EQ(platform::user::messageBoxButtonLabel(IDYES, row.language), row.yes);
    EXPECT_EQ(platform::user::messageBoxButtonLabel(IDNO, row.language), row.no);
    EXPECT_EQ(platform::user::messageBoxButtonLabel(IDOK, row.language), row.ok);
    EXPECT_EQ(platform::user::messageBoxButtonLabel(IDCANCEL, row.language), row.cancel);
    // Every button has a label, and the buttons of one box never share one.
    std::set<std::wstring> inOneBox[] = {{}, {}};
    // This loop covers all nine ids, including those without a column in the table, such as
    // IDTRYAGAIN and IDCONTINUE.
    for (int id : kAllButtons) EXPECT_FALSE(platform::user::messageBoxButtonLabel(id, row.language).empty()) << id;
    // A set drops duplicates, so three inserted labels leave a size of 3 only if they all differ.
    // The first set stands for a yes, no and cancel box, the second for abort, retry and ignore.
    for (int id : {IDYES, IDNO, IDCANCEL}) inOneBox[0].insert(platform::user::messageBoxButtonLabel(id, row.language));
    for (int id : {IDABORT, IDRETRY, IDIGNORE}) inOneBox[1].insert(platform::user::messageBoxButtonLabel(id, row.language));
    EXPECT_EQ(inOneBox[0].size(), 3u);
    EXPECT_EQ(inOneBox[1].size(), 3u);
    yesWords.insert(row.yes);
  }
  // Thirteen rows with one shared word leave 12 entries. A new language whose yes matches an
  // existing one would not raise this count.
  EXPECT_EQ(yesWords.size(), 12u) << "Chinese says yes alike in both scripts; every other language its own way";
}

TEST(MessageBoxLabels, ChineseScriptFollowsTheRegionAndOtherLanguagesGetEnglish) {
  // Regions 0x03 and 0x05 take the traditional label, as 0x01 does in the table, while 0x04 takes
  // the simplified one, as 0x02 does.
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDOK, MAKELANGID(0x04, 0x03)), L"確定");  // Hong Kong
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDOK, MAKELANGID(0x04, 0x05)), L"確定");  // Macao
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDOK, MAKELANGID(0x04, 0x04)), L"确定");  // Singapore
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDNO, MAKELANGID(0x10, 0x01)), L"No");    // Italian
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDTRYAGAIN, MAKELANGID(0x1F, 0x01)), L"Try Again");  // Turkish
  // Primary language 0 is neutral and names no language, so it falls back to English too.
  EXPECT_EQ(platform::user::messageBoxButtonLabel(IDYES, MAKELANGID(0x00, 0x01)), L"Yes");
  // 12 is one past IDCONTINUE, which is 11. An id without a label gives an empty string even in a
  // supported language.
  EXPECT_EQ(platform::user::messageBoxButtonLabel(12, MAKELANGID(0x09, 0x01)), L"");
}

}  // namespace
