#include "crafted_libraries.h"

#include <elf.h>

#include <cstring>
#include <functional>
#include <utility>

namespace crafted {
namespace {

Elf64_Ehdr header(const std::string& image) {
  Elf64_Ehdr h;
  std::memcpy(&h, image.data(), sizeof h);
  return h;
}

// Calls `edit` on every record of type T in [offset, offset + size), writing back what it changed.
template <class T>
void eachRecord(std::string& image, size_t offset, size_t size, const std::function<void(T&)>& edit) {
  for (size_t at = offset; at + sizeof(T) <= offset + size && at + sizeof(T) <= image.size(); at += sizeof(T)) {
    T record;
    std::memcpy(&record, &image[at], sizeof record);
    edit(record);
    std::memcpy(&image[at], &record, sizeof record);
  }
}

void eachSegment(std::string& image, const std::function<void(Elf64_Phdr&)>& edit) {
  const Elf64_Ehdr h = header(image);
  eachRecord<Elf64_Phdr>(image, h.e_phoff, h.e_phnum * sizeof(Elf64_Phdr), edit);
}

// Where the last loadable segment's bytes end in the file.
size_t endOfLastSegment(const std::string& image) {
  std::string copy = image;
  size_t end = 0;
  eachSegment(copy, [&](Elf64_Phdr& s) {
    if (s.p_type == PT_LOAD && s.p_offset + s.p_filesz > end) end = s.p_offset + s.p_filesz;
  });
  return end;
}

// The file offset of a loaded address.
size_t fileOffset(const std::string& image, uint64_t address) {
  std::string copy = image;
  size_t offset = 0;
  eachSegment(copy, [&](Elf64_Phdr& s) {
    if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) {
      offset = s.p_offset + (address - s.p_vaddr);
    }
  });
  return offset;
}

void eachDynamic(std::string& image, const std::function<void(Elf64_Dyn&)>& edit) {
  size_t offset = 0, size = 0;
  eachSegment(image, [&](Elf64_Phdr& s) {
    if (s.p_type == PT_DYNAMIC) offset = s.p_offset, size = s.p_filesz;
  });
  eachRecord<Elf64_Dyn>(image, offset, size, edit);
}

uint64_t dynamicValue(const std::string& image, Elf64_Sxword tag) {
  std::string copy = image;
  uint64_t value = 0;
  eachDynamic(copy, [&](Elf64_Dyn& entry) {
    if (entry.d_tag == tag) value = entry.d_un.d_val;
  });
  return value;
}

// The copy with the dynamic entry of `tag` given the value `value`.
std::string withDynamic(std::string image, Elf64_Sxword tag, Elf64_Xword value) {
  eachDynamic(image, [&](Elf64_Dyn& entry) {
    if (entry.d_tag == tag) entry.d_un.d_val = value;
  });
  return image;
}

// The copy with one more dynamic entry, in the place of the first of the DT_NULL entries the
// linker leaves at the end.
std::string withExtraDynamic(std::string image, Elf64_Sxword tag, Elf64_Xword value) {
  bool added = false;
  eachDynamic(image, [&](Elf64_Dyn& entry) {
    if (entry.d_tag == DT_NULL && !added) entry = Elf64_Dyn{tag, {value}}, added = true;
  });
  return image;
}

std::string withSegments(std::string image, const std::function<void(Elf64_Phdr&, int loadIndex)>& edit) {
  int load = 0;
  eachSegment(image, [&](Elf64_Phdr& s) { edit(s, s.p_type == PT_LOAD ? load++ : -1); });
  return image;
}


// The copy with `edit` applied to the relocation table of `tag` (`sizeTag` bytes long).
template <class T>
std::string withTable(std::string image, Elf64_Sxword tag, Elf64_Sxword sizeTag, const std::function<void(T&)>& edit) {
  const size_t offset = fileOffset(image, dynamicValue(image, tag));
  eachRecord<T>(image, offset, dynamicValue(image, sizeTag), edit);
  return image;
}

std::string withRelocations(std::string image, const std::function<void(Elf64_Rela&)>& edit) {
  return withTable<Elf64_Rela>(std::move(image), DT_RELA, DT_RELASZ, edit);
}

std::string withFirstRelocation(std::string image, const std::function<void(Elf64_Rela&)>& edit) {
  bool done = false;
  return withRelocations(std::move(image), [&](Elf64_Rela& r) {
    if (!done) edit(r);
    done = true;
  });
}

}  // namespace

std::vector<Library> damagedCopies(const std::string& image) {
  const size_t segmentsEnd = endOfLastSegment(image);
  std::string random(4096, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const Elf64_Xword farAway = 0x7ff000000000ull;
  const Elf64_Xword hugeSize = Elf64_Xword{1} << 38;
  const uint64_t stringsEnd = dynamicValue(image, DT_STRSZ);
  const uint64_t initArray = dynamicValue(image, DT_INIT_ARRAY);
  const uint64_t code = dynamicValue(image, DT_INIT);
  uint64_t firstLoad = 0, dataLoad = 0;
  withSegments(image, [&](Elf64_Phdr& s, int load) {
    if (load == 0) firstLoad = s.p_vaddr;
    if (load >= 0 && (s.p_flags & PF_W)) dataLoad = s.p_vaddr;
  });
  const char* const segmentOutside = "a segment's bytes lie outside the file";
  const char* const writesOutside = "a relocation writes outside the writable image";
  return {
      {"empty", "", "not a shared object of this machine"},
      {"header only", image.substr(0, sizeof(Elf64_Ehdr)), "its program headers lie outside the file"},
      {"half the file", image.substr(0, image.size() / 2), segmentOutside},
      {"one byte short of a segment", image.substr(0, segmentsEnd - 1), segmentOutside},
      {"section table cut", image.substr(0, image.size() - 1), "its section headers lie outside the file"},
      {"random bytes", random, "not a shared object of this machine"},
      {"dynamic section outside every segment",
       withSegments(image, [&](Elf64_Phdr& s, int) {
         if (s.p_type == PT_DYNAMIC) s.p_vaddr = farAway;
       }),
       "its dynamic section lies outside the file bytes of its segments"},
      {"dynamic section without its end",
       [&] {
         std::string copy = image;
         eachDynamic(copy, [](Elf64_Dyn& entry) {
           if (entry.d_tag == DT_NULL) entry = Elf64_Dyn{DT_SYMENT, {sizeof(Elf64_Sym)}};
         });
         return copy;
       }(),
       "its dynamic section has no DT_NULL inside its bytes"},
      {"string table outside the image", withDynamic(image, DT_STRTAB, farAway),
       "its string table (DT_STRTAB, DT_STRSZ) lies outside the image"},
      {"symbol table outside the image", withDynamic(image, DT_SYMTAB, farAway),
       "its table DT_SYMTAB lies outside the image"},
      {"hash table outside the image", withDynamic(image, DT_GNU_HASH, farAway),
       "its table DT_GNU_HASH lies outside the image"},
      {"string table running past the image", withDynamic(image, DT_STRSZ, farAway),
       "its string table (DT_STRTAB, DT_STRSZ) lies outside the image"},
      {"a needed library's name past the string table", withExtraDynamic(image, DT_NEEDED, stringsEnd),
       "the name of its DT_NEEDED lies past the end of its string table"},
      {"its own name past the string table", withExtraDynamic(image, DT_SONAME, stringsEnd + 4096),
       "the name of its DT_SONAME lies past the end of its string table"},
      {"a search path past the string table", withExtraDynamic(image, DT_RUNPATH, farAway),
       "the name of its DT_RUNPATH lies past the end of its string table"},
      {"an old-style search path past the string table", withExtraDynamic(image, DT_RPATH, stringsEnd),
       "the name of its DT_RPATH lies past the end of its string table"},
      {"more file bytes than memory",
       withSegments(image, [&](Elf64_Phdr& s, int load) {
         if (load >= 0) s.p_memsz = s.p_filesz / 2;
       }),
       "a segment holds more file bytes than memory"},
      {"two segments at one address",
       withSegments(image, [&](Elf64_Phdr& s, int load) {
         if (load == 1) s.p_vaddr = firstLoad;
       }),
       "its segments overlap or descend"},
      {"an executable stack asked for",
       withSegments(image, [&](Elf64_Phdr& s, int) {
         if (s.p_type == PT_GNU_STACK) s.p_flags |= PF_X;
       }),
       "it asks for an executable stack"},
      {"no stack permissions named",
       withSegments(image, [&](Elf64_Phdr& s, int) {
         if (s.p_type == PT_GNU_STACK) s.p_type = PT_NULL;
       }),
       "it names no stack permissions"},
      {"relocation table outside the image", withDynamic(image, DT_RELA, farAway),
       "its relocation table DT_RELA lies outside the file bytes of the image"},
      {"relocation table running past the image", withDynamic(image, DT_RELASZ, sizeof(Elf64_Rela) << 20),
       "its relocation table DT_RELA lies outside the file bytes of the image"},
      // Sizes far past the file, which no allocation could hold: refused before one is tried.
      {"relocation table of 384 GiB", withDynamic(image, DT_RELASZ, sizeof(Elf64_Rela) << 34),
       "its relocation table DT_RELA lies outside the file bytes of the image"},
      {"string table of 256 GiB", withDynamic(image, DT_STRSZ, hugeSize),
       "its string table (DT_STRTAB, DT_STRSZ) lies outside the image"},
      {"a relocation naming the last symbol index there is",
       withRelocations(image,
                       [&](Elf64_Rela& r) {
                         if (ELF64_R_SYM(r.r_info) != 0) r.r_info = ELF64_R_INFO(0xffffffffu, ELF64_R_TYPE(r.r_info));
                       }),
       "a relocation names a symbol outside the symbol table"},
      {"initialiser array of 256 GiB", withDynamic(image, DT_INIT_ARRAYSZ, hugeSize),
       "its DT_INIT_ARRAY lies outside the file bytes of the image"},
      {"finaliser array of 256 GiB", withDynamic(image, DT_FINI_ARRAYSZ, hugeSize),
       "its DT_FINI_ARRAY lies outside the file bytes of the image"},
      {"dynamic section of 256 GiB",
       withSegments(image, [&](Elf64_Phdr& s, int) {
         if (s.p_type == PT_DYNAMIC) s.p_filesz = hugeSize;
       }),
       "its dynamic section lies outside the file"},
      {"first relocation aimed outside the image",
       withFirstRelocation(image, [&](Elf64_Rela& r) { r.r_offset = farAway; }), writesOutside},
      {"first relocation aimed at the code", withFirstRelocation(image, [&](Elf64_Rela& r) { r.r_offset = code; }),
       writesOutside},
      {"a relocation naming a symbol past the symbol table",
       withRelocations(image,
                       [&](Elf64_Rela& r) {
                         if (ELF64_R_SYM(r.r_info) != 0) r.r_info = ELF64_R_INFO(0xfffff, ELF64_R_TYPE(r.r_info));
                       }),
       "a relocation names a symbol outside the symbol table"},
      {"initialiser array outside the image", withDynamic(image, DT_INIT_ARRAY, farAway),
       "its DT_INIT_ARRAY lies outside the file bytes of the image"},
      {"initialiser array running past the image", withDynamic(image, DT_INIT_ARRAYSZ, 8 << 20),
       "its DT_INIT_ARRAY lies outside the file bytes of the image"},
      {"finaliser array outside the image", withDynamic(image, DT_FINI_ARRAY, farAway),
       "its DT_FINI_ARRAY lies outside the file bytes of the image"},
      {"initialiser outside the image", withDynamic(image, DT_INIT, farAway), "its DT_INIT lies outside its code"},
      {"finaliser in the data", withDynamic(image, DT_FINI, dataLoad), "its DT_FINI lies outside its code"},
      {"initialiser array slot relocated outside the code",
       withRelocations(image,
                       [&](Elf64_Rela& r) {
                         if (r.r_offset == initArray) r.r_addend = static_cast<Elf64_Sxword>(farAway);
                       }),
       "a slot of its DT_INIT_ARRAY is relocated outside its code"},
      {"initialiser array slot not relocated",
       withRelocations(image,
                       [&](Elf64_Rela& r) {
                         if (r.r_offset == initArray) r.r_info = ELF64_R_INFO(0, R_X86_64_NONE);
                       }),
       "a slot of its DT_INIT_ARRAY is not relocated"},
  };
}

std::vector<Library> damagedPackedCopies(const std::string& image) {
  const Elf64_Xword farAway = 0x7ff000000000ull;
  uint64_t writableEnd = 0;
  withSegments(image, [&](Elf64_Phdr& s, int load) {
    if (load >= 0 && (s.p_flags & PF_W)) writableEnd = s.p_vaddr + s.p_memsz;
  });
  const char* const writesOutside = "a relocation writes outside the writable image";
  int index = 0;
  auto packed = [&](const std::function<void(Elf64_Xword&, int)>& edit) {
    index = 0;
    return withTable<Elf64_Xword>(image, DT_RELR, DT_RELRSZ, [&](Elf64_Xword& entry) { edit(entry, index++); });
  };
  return {
      {"packed relocations outside the image", withDynamic(image, DT_RELR, farAway),
       "its relocation table DT_RELR lies outside the file bytes of the image"},
      {"packed relocation aimed outside the image",
       packed([&](Elf64_Xword& entry, int i) {
         if (i == 0) entry = farAway;
       }),
       writesOutside},
      // The last word of the writable segment, and the 63 words after it.
      {"packed relocations running past the image",
       packed([&](Elf64_Xword& entry, int i) {
         if (i == 0) entry = (writableEnd & ~Elf64_Xword{7}) - 8;
         if (i == 1) entry = ~Elf64_Xword{0};
       }),
       writesOutside},
      {"procedure linkage relocations outside the image", withDynamic(image, DT_JMPREL, farAway),
       "its relocation table DT_JMPREL lies outside the file bytes of the image"},
      {"packed relocations of 256 GiB", withDynamic(image, DT_RELRSZ, Elf64_Xword{1} << 38),
       "its relocation table DT_RELR lies outside the file bytes of the image"},
      {"procedure linkage relocations of 384 GiB", withDynamic(image, DT_PLTRELSZ, sizeof(Elf64_Rela) << 34),
       "its relocation table DT_JMPREL lies outside the file bytes of the image"},
      {"procedure linkage relocation aimed outside the image",
       withTable<Elf64_Rela>(image, DT_JMPREL, DT_PLTRELSZ, [&](Elf64_Rela& r) { r.r_offset = farAway; }),
       writesOutside},
  };
}

}  // namespace crafted
