#include "elf_image_linux.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {
namespace {

#if UINTPTR_MAX == UINT64_MAX
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
using DynamicEntry = Elf64_Dyn;
const unsigned char kOwnClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
using DynamicEntry = Elf32_Dyn;
const unsigned char kOwnClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const unsigned char kOwnOrder = ELFDATA2LSB;
#else
const unsigned char kOwnOrder = ELFDATA2MSB;
#endif

// [offset, offset + length) inside [0, size), without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

bool readAt(int fd, uint64_t offset, void* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, static_cast<char*>(out) + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool headerIsOurs(const ElfHeader& header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == kOwnClass &&
         header.e_ident[EI_DATA] == kOwnOrder && header.e_type == ET_DYN;
}

bool sectionHeadersFit(const ElfHeader& header, uint64_t size) {
  if (header.e_shnum == 0) return true;  // a stripped object may declare none
  if (header.e_shentsize != sizeof(SectionHeader)) return false;
  return inside(header.e_shoff, uint64_t{header.e_shnum} * sizeof(SectionHeader), size);
}

class Image {
 public:
  Image(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool readProgramHeaders(const ElfHeader& header) {
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader)) return false;
    const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!inside(header.e_phoff, tableBytes, size_)) return false;
    std::vector<ProgramHeader> table(header.e_phnum);
    if (!readAt(fd_, header.e_phoff, table.data(), tableBytes)) return false;
    for (const ProgramHeader& segment : table) {
      if (segment.p_type == PT_LOAD) loads_.push_back(segment);
      if (segment.p_type == PT_DYNAMIC) {
        if (haveDynamic_) return false;  // the loader takes one; a second would go unchecked
        dynamic_ = segment;
        haveDynamic_ = true;
      }
    }
    return !loads_.empty();
  }

  // In file order the loader maps them one after the other from the first one's base.
  bool loadsAreSound() const {
    uint64_t end = 0;
    for (size_t i = 0; i < loads_.size(); ++i) {
      const ProgramHeader& segment = loads_[i];
      if (!inside(segment.p_offset, segment.p_filesz, size_)) return false;
      if (segment.p_filesz > segment.p_memsz) return false;
      if (segment.p_vaddr + segment.p_memsz < segment.p_vaddr) return false;
      if (i > 0 && segment.p_vaddr < end) return false;
      end = segment.p_vaddr + segment.p_memsz;
    }
    return true;
  }

  bool dynamicIsSound() const {
    if (!haveDynamic_) return true;  // the loader refuses such an object by itself
    if (!inside(dynamic_.p_offset, dynamic_.p_filesz, size_)) return false;
    // The loader reads the table at its address in the mapped image, which must be file bytes.
    uint64_t fileOffset = 0;
    if (!fileBacked(dynamic_.p_vaddr, dynamic_.p_filesz, &fileOffset)) return false;
    const size_t count = dynamic_.p_filesz / sizeof(DynamicEntry);
    std::vector<DynamicEntry> entries(count);
    if (count > 0 && !readAt(fd_, fileOffset, entries.data(), count * sizeof(DynamicEntry))) return false;
    uint64_t strtab = 0, strsz = 0;
    bool haveStrtab = false;
    for (const DynamicEntry& entry : entries) {
      if (entry.d_tag == DT_NULL) break;
      switch (entry.d_tag) {
        case DT_STRTAB:
          strtab = entry.d_un.d_ptr;
          haveStrtab = true;
          break;
        case DT_STRSZ:
          strsz = entry.d_un.d_val;
          break;
        case DT_SYMTAB:
        case DT_HASH:
        case DT_GNU_HASH:
        case DT_VERSYM:
        case DT_VERDEF:
        case DT_VERNEED:
          if (!loaded(entry.d_un.d_ptr, 1)) return false;
          break;
        default:
          break;
      }
    }
    return !haveStrtab || loaded(strtab, strsz == 0 ? 1 : strsz);
  }

 private:
  // [address, address + length) inside one loadable segment's memory.
  bool loaded(uint64_t address, uint64_t length) const {
    for (const ProgramHeader& segment : loads_) {
      if (address >= segment.p_vaddr && inside(address - segment.p_vaddr, length, segment.p_memsz)) return true;
    }
    return false;
  }

  // [address, address + length) inside one loadable segment's file bytes; gives their offset.
  bool fileBacked(uint64_t address, uint64_t length, uint64_t* offset) const {
    for (const ProgramHeader& segment : loads_) {
      if (address >= segment.p_vaddr && inside(address - segment.p_vaddr, length, segment.p_filesz)) {
        *offset = segment.p_offset + (address - segment.p_vaddr);
        return true;
      }
    }
    return false;
  }

  int fd_;
  uint64_t size_;
  std::vector<ProgramHeader> loads_;
  ProgramHeader dynamic_{};
  bool haveDynamic_ = false;
};

}  // namespace

bool elfImageIsSound(int fd) {
  struct stat st;
  ElfHeader header;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !readAt(fd, 0, &header, sizeof header) || !headerIsOurs(header)) {
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Image image(fd, size);
  return image.readProgramHeaders(header) && image.loadsAreSound() && image.dynamicIsSound() &&
         sectionHeadersFit(header, size);
}

}  // namespace platform
