/*
 * Holds the offered languages in a fixed order and finds the position of a code in it; the login
 * dialog uses that position as the index in its language selector.
 */
#include "app/language_manager.h"

const LanguageEntry kLanguageTable[kLanguageCount] = {
    {L"zh_CN", L"ch", L"lang_cn", L"简体中文"},
    {L"en_US", L"en", L"lang_en", L"English"},
    {L"zh_TW", L"zh_tw", L"lang_zh_tw", L"繁體中文"},
    {L"ja_JP", L"ja_jp", L"lang_ja_jp", L"日本語"},
    {L"ko_KR", L"ko_kr", L"lang_ko_kr", L"한국어"},
    {L"ru_RU", L"ru_ru", L"lang_ru_ru", L"Русский"},
    {L"th_TH", L"th_th", L"lang_th_th", L"ภาษาไทย"},
    {L"id_ID", L"id_id", L"lang_id_id", L"Bahasa Indonesia"},
    {L"ar_SA", L"ar_sa", L"lang_ar_sa", L"العربية"},
    {L"es_ES", L"es_es", L"lang_es_es", L"Español"},
    {L"pt_BR", L"pt_br", L"lang_pt_br", L"Português"},
    {L"de_DE", L"de_de", L"lang_de_de", L"Deutsch"},
    {L"fr_FR", L"fr_fr", L"lang_fr_fr", L"Français"},
};

// The match is exact and case-sensitive: L"ja_JP" gives 3, while L"ja_jp" gives -1, which is no
// index.
int languageIndex(const std::wstring& code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (code == kLanguageTable[i].code) return i;
  }
  return -1;
}
