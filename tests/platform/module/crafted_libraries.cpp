#include "crafted_libraries.h"

#include <elf.h>

#include <cstring>
#include <functional>

namespace crafted {
namespace {

Elf64_Ehdr header(const std::string& image) {
  Elf64_Ehdr h;
  std::memcpy(&h, image.data(), sizeof h);
  return h;
}

// Calls `edit` on every program header, writing back what it changed.
void eachSegment(std::string& image, const std::function<void(Elf64_Phdr&)>& edit) {
  const Elf64_Ehdr h = header(image);
  for (int i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr segment;
    char* at = &image[h.e_phoff + i * sizeof segment];
    std::memcpy(&segment, at, sizeof segment);
    edit(segment);
    std::memcpy(at, &segment, sizeof segment);
  }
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

// The copy with the dynamic entry of `tag` given the value `value`.
std::string withDynamic(std::string image, Elf64_Sxword tag, Elf64_Xword value) {
  size_t offset = 0, size = 0;
  eachSegment(image, [&](Elf64_Phdr& s) {
    if (s.p_type == PT_DYNAMIC) offset = s.p_offset, size = s.p_filesz;
  });
  for (size_t at = offset; at + sizeof(Elf64_Dyn) <= offset + size; at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry;
    std::memcpy(&entry, &image[at], sizeof entry);
    if (entry.d_tag == tag) {
      entry.d_un.d_val = value;
      std::memcpy(&image[at], &entry, sizeof entry);
    }
  }
  return image;
}

std::string withSegments(std::string image, const std::function<void(Elf64_Phdr&, int loadIndex)>& edit) {
  int load = 0;
  eachSegment(image, [&](Elf64_Phdr& s) { edit(s, s.p_type == PT_LOAD ? load++ : -1); });
  return image;
}

}  // namespace

std::vector<Library> damagedCopies(const std::string& image) {
  const size_t segmentsEnd = endOfLastSegment(image);
  std::string random(4096, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const Elf64_Xword farAway = 0x7ff000000000ull;
  uint64_t firstLoad = 0;
  withSegments(image, [&](Elf64_Phdr& s, int load) {
    if (load == 0) firstLoad = s.p_vaddr;
  });
  return {
      {"empty", ""},
      {"header only", image.substr(0, sizeof(Elf64_Ehdr))},
      {"half the file", image.substr(0, image.size() / 2)},
      {"one byte short of a segment", image.substr(0, segmentsEnd - 1)},
      {"section table cut", image.substr(0, image.size() - 1)},
      {"random bytes", random},
      {"dynamic section outside every segment",
       withSegments(image, [&](Elf64_Phdr& s, int) {
         if (s.p_type == PT_DYNAMIC) s.p_vaddr = farAway;
       })},
      {"string table outside the image", withDynamic(image, DT_STRTAB, farAway)},
      {"symbol table outside the image", withDynamic(image, DT_SYMTAB, farAway)},
      {"hash table outside the image", withDynamic(image, DT_GNU_HASH, farAway)},
      {"string table running past the image", withDynamic(image, DT_STRSZ, farAway)},
      {"more file bytes than memory",
       withSegments(image, [&](Elf64_Phdr& s, int load) {
         if (load >= 0) s.p_memsz = s.p_filesz / 2;
       })},
      {"two segments at one address",
       withSegments(image, [&](Elf64_Phdr& s, int load) {
         if (load == 1) s.p_vaddr = firstLoad;
       })},
  };
}

}  // namespace crafted
