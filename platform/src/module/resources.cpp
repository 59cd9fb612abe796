// Resources are tables that the build packs into the program and into our libraries
// (platform/resource_table.h); types and names match as Windows matches them: texts
// without regard to case, "#n" as the number n.
#include <windows.h>

#include <platform/resource_table.h>

#include <cwctype>
#include <string>

#include "file_library.h"
#include "module_table.h"

namespace {

HarluneResourceNode* gProgramTables = nullptr;

// One side of a look-up: a number, or a text.
struct ResourceKey {
  bool numbered;
  uint32_t id;
  const wchar_t* text;
};

ResourceKey keyOf(LPCWSTR requested) {
  if (IS_INTRESOURCE(requested)) return {true, static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(requested)), nullptr};
  if (requested[0] == L'#' && requested[1] != 0) {
    uint32_t id = 0;
    const wchar_t* p = requested + 1;
    for (; *p >= L'0' && *p <= L'9' && id <= 0xFFFF; ++p) id = id * 10 + static_cast<uint32_t>(*p - L'0');
    if (*p == 0 && id <= 0xFFFF) return {true, id, nullptr};
  }
  return {false, 0, requested};
}

bool sameText(const wchar_t* a, const wchar_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

bool matches(const ResourceKey& key, const wchar_t* text, uint32_t id) {
  if (key.numbered) return text == nullptr && id == key.id;
  return text != nullptr && sameText(key.text, text);
}

bool tableHolds(const HarluneResourceTable* table, const void* entry) {
  uintptr_t first = reinterpret_cast<uintptr_t>(table->entries);
  uintptr_t at = reinterpret_cast<uintptr_t>(entry);
  return at >= first && at < first + table->count * sizeof(HarluneResourceEntry) &&
         (at - first) % sizeof(HarluneResourceEntry) == 0;
}

bool isProgram(HMODULE module) { return module == nullptr || module == platform::programModule(); }

// Searches the tables of a module; the answer tells whether the type exists at all.
const HarluneResourceEntry* search(const HarluneResourceTable* table, const ResourceKey& type,
                                   const ResourceKey& name, bool* typeSeen) {
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < table->count; ++i) {
    const HarluneResourceEntry& entry = table->entries[i];
    if (!matches(type, entry.type, entry.typeId)) continue;
    *typeSeen = true;
    if (matches(name, entry.name, entry.nameId)) return &entry;
  }
  return nullptr;
}

const HarluneResourceEntry* knownEntry(HRSRC resource) {
  const void* at = resource;
  if (at == nullptr) return nullptr;
  for (HarluneResourceNode* node = gProgramTables; node != nullptr; node = node->next) {
    if (tableHolds(node->table, at)) return static_cast<const HarluneResourceEntry*>(at);
  }
  auto* entry = static_cast<const HarluneResourceEntry*>(at);
  return platform::fileLibraryHasEntry(entry) ? entry : nullptr;
}

}  // namespace

extern "C" void harlune_register_program_resources(HarluneResourceNode* node) {
  // Runs before main, one table at a time, so no lock is needed.
  node->next = gProgramTables;
  gProgramTables = node;
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (lpName == nullptr || lpType == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ResourceKey type = keyOf(lpType);
  const ResourceKey name = keyOf(lpName);
  bool typeSeen = false;
  const HarluneResourceEntry* found = nullptr;
  if (isProgram(hModule)) {
    for (HarluneResourceNode* node = gProgramTables; node != nullptr && found == nullptr; node = node->next) {
      found = search(node->table, type, name, &typeSeen);
    }
  } else {
    const HarluneResourceTable* table = nullptr;
    if (!platform::fileLibraryResources(hModule, &table)) {
      // The platform's own libraries carry no resources; anything else is no module.
      bool builtIn = false;
      platform::ModuleEntry* entries = platform::moduleEntries();
      for (size_t i = 0; i < platform::moduleEntryCount(); ++i) {
        builtIn = builtIn || (reinterpret_cast<HMODULE>(&entries[i]) == hModule && entries[i].loads.load() > 0);
      }
      SetLastError(builtIn ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    if (table == nullptr) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    found = search(table, type, name, &typeSeen);
  }
  if (found == nullptr) {
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<HarluneResourceEntry*>(found));
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const HarluneResourceEntry* entry = knownEntry(hResInfo);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const HarluneResourceEntry* entry = knownEntry(hResInfo);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<unsigned char*>(entry->data);
}

// The bytes stay as long as their module is loaded: locking is the address itself.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// Nothing to release; Windows answers FALSE here as well.
BOOL FreeResource(HGLOBAL hResData) { return FALSE; }
