#include "elf_image_linux.h"

#include <elf.h>
#include <fcntl.h>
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
const unsigned char kOwnClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
const unsigned char kOwnClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const unsigned char kOwnOrder = ELFDATA2LSB;
#else
const unsigned char kOwnOrder = ELFDATA2MSB;
#endif

// [offset, offset + length) inside a file of `size` bytes, without overflow.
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

bool programHeadersFit(int fd, const ElfHeader& header, uint64_t size) {
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader)) return false;
  const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ProgramHeader);
  if (!inside(header.e_phoff, tableBytes, size)) return false;
  std::vector<ProgramHeader> table(header.e_phnum);
  if (!readAt(fd, header.e_phoff, table.data(), tableBytes)) return false;
  for (const ProgramHeader& segment : table) {
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
    if (!inside(segment.p_offset, segment.p_filesz, size)) return false;
  }
  return true;
}

bool sectionHeadersFit(const ElfHeader& header, uint64_t size) {
  if (header.e_shnum == 0) return true;  // a stripped object may declare none
  if (header.e_shentsize != sizeof(SectionHeader)) return false;
  return inside(header.e_shoff, uint64_t{header.e_shnum} * sizeof(SectionHeader), size);
}

}  // namespace

bool elfImageIsWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  ElfHeader header;
  bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, 0, &header, sizeof header) &&
               headerIsOurs(header) && programHeadersFit(fd, header, static_cast<uint64_t>(st.st_size)) &&
               sectionHeadersFit(header, static_cast<uint64_t>(st.st_size));
  close(fd);
  return whole;
}

}  // namespace platform
