// Whether the relocations of a shared object stay inside it: the loader writes every one into
// the mapped image without asking where, reads the symbol each names, and calls every slot of
// the initialiser and finaliser arrays once relocated.
// Thread: any; it reads only through the image it is given.
#ifndef HARLUNE_PLATFORM_ELF_RELOCATIONS_LINUX_H
#define HARLUNE_PLATFORM_ELF_RELOCATIONS_LINUX_H

#include <string>

#include "elf_loaded_image_linux.h"

namespace platform {

// Empty when every relocation table (DT_RELA, DT_REL, DT_JMPREL, DT_RELR) lies in the file bytes
// of the image, every relocation writes a word inside a writable segment (or any segment when
// the object declares text relocations), names a symbol inside the symbol table whose name is
// inside the string table, and every slot of DT_INIT_ARRAY and DT_FINI_ARRAY is relocated to
// a symbol or into the object's code; else why not.
std::string relocationsFault(const elf::LoadedImage& image, const elf::DynamicTable& dynamic,
                             const elf::StringTable& strings);

}  // namespace platform

#endif
