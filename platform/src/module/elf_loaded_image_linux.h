// The loadable segments of a shared object's file, read through its descriptor: which addresses
// the dynamic loader maps, with what access, and which file bytes lie behind them; and the
// dynamic section and string table the loader reads from that image. The image checks
// (elf_image_linux.cpp, elf_relocations_linux.cpp) ask these every question about an address.
// Thread: any; one object per check, reading only through the descriptor it is given.
#ifndef HARLUNE_PLATFORM_ELF_LOADED_IMAGE_LINUX_H
#define HARLUNE_PLATFORM_ELF_LOADED_IMAGE_LINUX_H

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace elf {

#if UINTPTR_MAX == UINT64_MAX
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
using DynamicEntry = Elf64_Dyn;
using Rel = Elf64_Rel;
using Rela = Elf64_Rela;
using Symbol = Elf64_Sym;
using Word = uint64_t;
inline uint64_t relocationSymbol(uint64_t info) { return ELF64_R_SYM(info); }
inline uint32_t relocationType(uint64_t info) { return static_cast<uint32_t>(ELF64_R_TYPE(info)); }
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
using DynamicEntry = Elf32_Dyn;
using Rel = Elf32_Rel;
using Rela = Elf32_Rela;
using Symbol = Elf32_Sym;
using Word = uint32_t;
inline uint64_t relocationSymbol(uint64_t info) { return ELF32_R_SYM(info); }
inline uint32_t relocationType(uint64_t info) { return ELF32_R_TYPE(info); }
#endif

// [offset, offset + length) inside [0, size), without overflow.
inline bool inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

class LoadedImage {
 public:
  LoadedImage(int fd, uint64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

  uint64_t fileSize() const { return fileSize_; }
  // Reads file bytes; false when they are not all there.
  bool readFile(uint64_t offset, void* out, uint64_t length) const;

  // Keeps the loadable segments, in file order.
  void addLoad(const ProgramHeader& segment) { loads_.push_back(segment); }
  const std::vector<ProgramHeader>& loads() const { return loads_; }

  // [address, address + length) inside one loadable segment's memory (with the access asked).
  bool loaded(uint64_t address, uint64_t length) const { return within(address, length, 0); }
  bool writable(uint64_t address, uint64_t length) const { return within(address, length, PF_W); }
  bool executable(uint64_t address, uint64_t length) const { return within(address, length, PF_X); }
  // [address, address + length) inside the file bytes one segment maps, and those inside the
  // file; gives their offset.
  bool inFile(uint64_t address, uint64_t length, uint64_t* offset) const;
  // Reads [address, address + length) from the file bytes one segment maps there; false when
  // they are not file bytes.
  bool read(uint64_t address, void* out, uint64_t length) const;
  // The records of the table at `address`, `length` bytes long (a whole number of records),
  // read from the file bytes one segment maps there; false when they are not all file bytes.
  // The length comes from the file itself, so it is checked before anything is allocated.
  template <class T>
  bool readTable(uint64_t address, uint64_t length, std::vector<T>* out) const {
    uint64_t offset = 0;
    if (length % sizeof(T) != 0 || !inFile(address, length, &offset)) return false;
    out->resize(static_cast<size_t>(length / sizeof(T)));
    return readFile(offset, out->data(), length);
  }

 private:
  bool within(uint64_t address, uint64_t length, uint32_t flags) const;

  int fd_;
  uint64_t fileSize_;
  std::vector<ProgramHeader> loads_;
};

// The dynamic section up to its DT_NULL. Where a tag repeats, the loader takes the last one.
class DynamicTable {
 public:
  explicit DynamicTable(std::vector<DynamicEntry> entries) : entries_(std::move(entries)) {}
  const std::vector<DynamicEntry>& entries() const { return entries_; }
  bool find(int64_t tag, uint64_t* value) const;
  bool has(int64_t tag) const {
    uint64_t ignored;
    return find(tag, &ignored);
  }

 private:
  std::vector<DynamicEntry> entries_;
};

// The bytes of DT_STRTAB, DT_STRSZ long, as the file holds them.
class StringTable {
 public:
  // Empty when the image names no string table or its bytes are not in the file.
  static StringTable of(const LoadedImage& image, const DynamicTable& dynamic);
  // A name starts at `offset` and ends with its zero byte inside the table.
  bool holdsName(uint64_t offset) const;

 private:
  std::vector<char> bytes_;
};

}  // namespace elf
}  // namespace platform

#endif
