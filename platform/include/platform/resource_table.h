// The table of resources that the build packs into a program or a library
// (cmake/HarluneResources.cmake writes it). Plain C layout: the generated file of a library
// carries no other dependency.
#ifndef HARLUNE_PLATFORM_RESOURCE_TABLE_H
#define HARLUNE_PLATFORM_RESOURCE_TABLE_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct HarluneResourceEntry {
  const wchar_t* type;  // null: the numbered type typeId
  uint32_t typeId;
  const wchar_t* name;  // null: the numbered name nameId
  uint32_t nameId;
  const unsigned char* data;  // followed by one zero byte that is not part of the size
  uint32_t size;
};

struct HarluneResourceTable {
  uint32_t count;
  const HarluneResourceEntry* entries;
};

// The program's tables register themselves before main; a program may carry several.
struct HarluneResourceNode {
  const HarluneResourceTable* table;
  HarluneResourceNode* next;
};
void harlune_register_program_resources(HarluneResourceNode* node);

// A library's table lies alone in a section of this name: a library is read as data, and its
// reader finds the table there without running anything of the file.
#define HARLUNE_RESOURCE_TABLE_SECTION ".harlune_resources"

}  // extern "C"

#endif
