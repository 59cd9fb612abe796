// The message box's button labels in the languages the program speaks, as the system labels
// them in the user's interface language; English for every other language.
#include <windows.h>

#include <platform/user_hooks.h>

namespace platform {
namespace user {

namespace {

// Columns: OK, Cancel, Abort, Retry, Ignore, Yes, No, Try Again, Continue.
constexpr int kButtonIds[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE};
// Nine columns, taken from the id table so that lookup and rows share one length. A row given
// fewer labels still compiles and ends in null pointers, so a new id needs a label in kEnglish and
// in each row of kRows.
constexpr int kColumns = sizeof kButtonIds / sizeof kButtonIds[0];

// One language's labels, in the column order of kButtonIds; the position alone ties a label to its
// button.
struct LabelRow {
  WORD primary;
  bool traditionalChinese;  // for Chinese: the Taiwan, Hong Kong and Macao sub-languages
  const wchar_t* labels[kColumns];
};

const LabelRow kEnglish = {
    0x09, false, {L"OK", L"Cancel", L"Abort", L"Retry", L"Ignore", L"Yes", L"No", L"Try Again", L"Continue"}};

const LabelRow kRows[] = {
    {0x04, false, {L"确定", L"取消", L"中止", L"重试", L"忽略", L"是", L"否", L"重试", L"继续"}},
    {0x04, true, {L"確定", L"取消", L"中止", L"重試", L"略過", L"是", L"否", L"重試", L"繼續"}},
    {0x11, false, {L"OK", L"キャンセル", L"中止", L"再試行", L"無視", L"はい", L"いいえ", L"再実行", L"続行"}},
    {0x12, false, {L"확인", L"취소", L"중단", L"다시 시도", L"무시", L"예", L"아니요", L"다시 시도", L"계속"}},
    {0x19, false,
     {L"ОК", L"Отмена", L"Прервать", L"Повторить", L"Пропустить", L"Да", L"Нет", L"Повторить", L"Продолжить"}},
    {0x1E, false,
     {L"ตกลง", L"ยกเลิก", L"ยุติ", L"ลองใหม่", L"ข้าม", L"ใช่", L"ไม่ใช่", L"ลองอีกครั้ง", L"ดำเนินการต่อ"}},
    {0x21, false, {L"OK", L"Batal", L"Hentikan", L"Coba Lagi", L"Abaikan", L"Ya", L"Tidak", L"Coba Lagi", L"Lanjutkan"}},
    {0x01, false,
     {L"موافق", L"إلغاء", L"إيقاف", L"إعادة المحاولة", L"تجاهل", L"نعم", L"لا", L"إعادة المحاولة", L"متابعة"}},
    {0x0A, false,
     {L"Aceptar", L"Cancelar", L"Anular", L"Reintentar", L"Omitir", L"Sí", L"No", L"Reintentar", L"Continuar"}},
    {0x16, false,
     {L"OK", L"Cancelar", L"Anular", L"Tentar novamente", L"Ignorar", L"Sim", L"Não", L"Tentar novamente",
      L"Continuar"}},
    {0x07, false,
     {L"OK", L"Abbrechen", L"Abbrechen", L"Wiederholen", L"Ignorieren", L"Ja", L"Nein", L"Wiederholen", L"Weiter"}},
    {0x0C, false,
     {L"OK", L"Annuler", L"Abandonner", L"Réessayer", L"Ignorer", L"Oui", L"Non", L"Réessayer", L"Continuer"}},
};

// Splits the language id into primary and sub-language and takes the first row that fits. 0x0404
// gives primary 0x04 and sub 0x01, hence the traditional row; 0x0804 gives sub 0x02, hence the
// simplified one. 0x0407 also has sub 0x01, but the flag counts for primary 0x04 alone, so it
// still finds its row.
const LabelRow& RowOf(LANGID language) {
  const WORD primary = PRIMARYLANGID(language);
  const WORD sub = SUBLANGID(language);
  const bool traditional = sub == 0x01 || sub == 0x03 || sub == 0x05;
  for (const LabelRow& row : kRows) {
    if (row.primary == primary && (primary != 0x04 || row.traditionalChinese == traditional)) return row;
  }
  return kEnglish;
}

}  // namespace

// Finds the column by button id and reads it from the language's row; an id outside kButtonIds
// yields an empty string.
std::wstring messageBoxButtonLabel(int buttonId, LANGID language) {
  const LabelRow& row = RowOf(language);
  for (int i = 0; i < kColumns; ++i) {
    if (kButtonIds[i] == buttonId) return row.labels[i];
  }
  return std::wstring();
}

}  // namespace user
}  // namespace platform
