/*
 * Builds the single language manager on first use and indexes translator names by language code.
 */
#include "app/language_manager.h"

LanguageManager& LanguageManager::GetInstance() {
  static LanguageManager instance;
  return instance;
}

LanguageManager::LanguageManager() {
  for (const LanguageEntry& entry : kLanguageTable) languageMap_[entry.code] = entry.translatorName;
}
