/*
 * Answers whether an address range lies in a loadable segment's memory or in its file bytes, and
 * reads those bytes. A read by address first turns the address into a file offset, bounds it by
 * the file size, and then uses pread, which leaves the descriptor's position alone. The string
 * table is built on these reads and keeps its own copy.
 */
#include "elf_loaded_image_linux.h"

#include <unistd.h>

#include <cstring>

namespace platform {
namespace elf {

bool LoadedImage::readFile(uint64_t offset, void* out, uint64_t length) const {
  if (!inside(offset, length, fileSize_)) return false;
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, static_cast<char*>(out) + done, static_cast<size_t>(length - done),
                      static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool LoadedImage::within(uint64_t address, uint64_t length, uint32_t flags) const {
  for (const ProgramHeader& segment : loads_) {
    if ((segment.p_flags & flags) != flags) continue;
    // A range must fit in one segment; testing the address first keeps the subtraction from
    // wrapping.
    if (address >= segment.p_vaddr && inside(address - segment.p_vaddr, length, segment.p_memsz)) return true;
  }
  return false;
}

bool LoadedImage::inFile(uint64_t address, uint64_t length, uint64_t* offset) const {
  for (const ProgramHeader& segment : loads_) {
    if (address >= segment.p_vaddr && inside(address - segment.p_vaddr, length, segment.p_filesz)) {
      *offset = segment.p_offset + (address - segment.p_vaddr);
      return *offset >= segment.p_offset && inside(*offset, length, fileSize_);
    }
  }
  return false;
}

bool LoadedImage::read(uint64_t address, void* out, uint64_t length) const {
  uint64_t offset = 0;
  return inFile(address, length, &offset) && readFile(offset, out, length);
}

// value is left alone when the tag is absent, so a caller that set it to 0 still finds 0.
bool DynamicTable::find(int64_t tag, uint64_t* value) const {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->d_tag == tag) {
      *value = entry->d_un.d_val;
      return true;
    }
  }
  return false;
}

StringTable StringTable::of(const LoadedImage& image, const DynamicTable& dynamic) {
  StringTable table;
  uint64_t address = 0, size = 0;
  if (!dynamic.find(DT_STRTAB, &address) || !dynamic.find(DT_STRSZ, &size)) return table;
  // readTable may have sized the vector before its read failed, hence the clear.
  if (!image.readTable(address, size, &table.bytes_)) table.bytes_.clear();
  return table;
}

bool StringTable::holdsName(uint64_t offset) const {
  if (offset >= bytes_.size()) return false;
  // In the bytes a, b, zero, c, a name starts at offset 1 but not at offset 3, which has no zero
  // byte after it.
  return std::memchr(bytes_.data() + offset, '\0', bytes_.size() - static_cast<size_t>(offset)) != nullptr;
}

}  // namespace elf
}  // namespace platform
