/*
 * Takes the resource entries out of a shared object held in memory, patching its pointers in place
 * rather than loading it. The steps hang on each other: the segments must be known before an
 * address can be turned into a file offset, and the relocations must be applied before the table's
 * pointers are read. Addresses go through one look-up over the segments, whose ranges were checked
 * when they were collected. The entries handed back point into the image's buffer, so they hold
 * only as long as it does. After a fault the entry list is empty, though the bytes may already be
 * changed.
 */
#include "elf_resource_image.h"

#include <elf.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Pointers are read as uint64_t, and offsetof on this build's own structs gives the places of the
// fields in the file; both need 8-byte pointers.
static_assert(sizeof(void*) == 8, "the reader reads the 64-bit layout of the resource table");

#if defined(__x86_64__)
// The relocation type below and the struct layout are those of this build, so headerFault turns
// away files of another machine.
const uint16_t kOwnMachine = EM_X86_64;
const uint32_t kRelativeType = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
const uint16_t kOwnMachine = EM_AARCH64;
const uint32_t kRelativeType = R_AARCH64_RELATIVE;
#else
#error "the machine and relative relocation of this build"
#endif

// Real libraries have four or five; the bound keeps each address look-up short.
const size_t kMostLoads = 16;

// [offset, offset + length) inside [0, size), without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Gives only the start of the message; the caller adds the verb and the reason.
std::string entryFault(size_t index, const char* what) {
  return "the " + std::string(what) + " of its resource entry " + std::to_string(index);
}

// Good for one run: the segment list and the dynamic flag are not reset, so a second run on a file
// with a dynamic section would report two of them.
class Reader {
 public:
  // Keeps the raw pointer and size, so the image's buffer must not be replaced while the reader
  // lives.
  explicit Reader(ResourceImage* image) : image_(*image), bytes_(image->bytes.get()), size_(image->size) {}

  std::string run() {
    Elf64_Ehdr header;
    std::string fault = headerFault(&header);
    if (fault.empty()) fault = segmentsFault(header);
    if (fault.empty()) fault = relocate();
    uint64_t table = 0;
    if (fault.empty()) fault = findTable(header, &table);
    if (fault.empty()) fault = readTable(table);
    // readTable may have stored some entries before it met a bad one; the caller gets all of them
    // or none.
    if (!fault.empty()) image_.entries.clear();
    return fault;
  }

 private:
  // The size is that of the file bytes, not of the memory, so an address in a segment's
  // zero-filled tail is not found.
  struct Load {
    uint64_t address;
    uint64_t offset;
    uint64_t size;  // file bytes
  };

  // Copies instead of casting, since an offset from the file need not be aligned. On false `*out`
  // is untouched; callers that ignore the answer have checked the range before.
  template <class T>
  bool readAt(uint64_t offset, T* out) const {
    if (!inside(offset, sizeof(T), size_)) return false;
    std::memcpy(out, bytes_ + offset, sizeof(T));
    return true;
  }

  // The file offset of [address, address + length) where one loadable segment's file bytes
  // hold it all, and where that segment's file bytes end.
  bool fileOffset(uint64_t address, uint64_t length, uint64_t* offset, uint64_t* end = nullptr) const {
    for (const Load& load : loads_) {
      // The first comparison keeps the subtraction from wrapping. For a segment at address 0x2000,
      // offset 0x1000 and size 0x500, address 0x2010 gives offset 0x1010.
      if (address >= load.address && inside(address - load.address, length, load.size)) {
        *offset = load.offset + (address - load.address);
        if (end != nullptr) *end = load.offset + load.size;
        return true;
      }
    }
    return false;
  }

  template <class T>
  bool readAddress(uint64_t address, T* out) const {
    uint64_t offset = 0;
    return fileOffset(address, sizeof(T), &offset) && readAt(offset, out);
  }

  std::string headerFault(Elf64_Ehdr* header) const {
    // The read must stand first, since the later tests look at fields it fills.
    if (!readAt(0, header) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_type != ET_DYN || header->e_machine != kOwnMachine) {
      return "not a shared object of this machine";
    }
    // segmentsFault steps by sizeof(Elf64_Phdr), so any other entry size is refused.
    if (header->e_phentsize != sizeof(Elf64_Phdr) ||
        !inside(header->e_phoff, uint64_t{header->e_phnum} * sizeof(Elf64_Phdr), size_)) {
      return "its program headers lie outside the file";
    }
    return std::string();
  }

  std::string segmentsFault(const Elf64_Ehdr& header) {
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr segment;
      readAt(header.e_phoff + i * sizeof segment, &segment);
      if (segment.p_type == PT_DYNAMIC) {
        if (hasDynamic_) return "it has two dynamic sections";
        hasDynamic_ = true;
        // Only kept here; relocate uses it once all segments are listed, as its table is given by
        // address.
        dynamic_ = segment;
      }
      if (segment.p_type != PT_LOAD) continue;
      // Everything that uses an offset from fileOffset without another range check, the write in
      // relocate included, rests on this test.
      if (!inside(segment.p_offset, segment.p_filesz, size_)) return "a segment's bytes lie outside the file";
      // The sixteenth segment is still taken; the seventeenth is refused.
      if (loads_.size() == kMostLoads) return "it has more than " + std::to_string(kMostLoads) + " loadable segments";
      loads_.push_back(Load{segment.p_vaddr, segment.p_offset, segment.p_filesz});
    }
    if (loads_.empty()) return "it has no loadable segment";
    return std::string();
  }

  // Applies the relative relocations of DT_RELA at load address 0: each word they name gets its
  // addend. Those packed in DT_RELR add the load address to what the word holds already, which
  // at 0 changes nothing; relocations that name a symbol are left, since the table needs none.
  std::string relocate() {
    if (!hasDynamic_) return std::string();
    if (!inside(dynamic_.p_offset, dynamic_.p_filesz, size_)) return "its dynamic section lies outside the file";
    // A missing DT_RELAENT counts as the usual entry size. The flags are apart from the values
    // because a tag that is present may hold 0.
    uint64_t table = 0, size = 0, entrySize = sizeof(Elf64_Rela);
    bool hasTable = false, hasSize = false;
    // The section may end without DT_NULL, so its size bounds the loop too; a tail shorter than
    // one entry is not read.
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic_.p_filesz; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      readAt(dynamic_.p_offset + at, &entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_RELA) hasTable = true, table = entry.d_un.d_ptr;
      if (entry.d_tag == DT_RELASZ) hasSize = true, size = entry.d_un.d_val;
      if (entry.d_tag == DT_RELAENT) entrySize = entry.d_un.d_val;
    }
    if (!hasTable) return std::string();
    if (!hasSize) return "its relocation table DT_RELA has no size";
    // An entry is 24 bytes, so a size of 48 is two relocations and 50 is refused. The loop below
    // needs this to end exactly at the table's end.
    if (entrySize != sizeof(Elf64_Rela) || size % sizeof(Elf64_Rela) != 0) {
      return "its relocation table DT_RELA is not a whole number of relocations";
    }
    uint64_t offset = 0;
    if (!fileOffset(table, size, &offset)) return "its relocation table DT_RELA lies outside the file bytes of its segments";
    for (uint64_t at = offset; at < offset + size; at += sizeof(Elf64_Rela)) {
      Elf64_Rela relocation;
      readAt(at, &relocation);
      if (ELF64_R_TYPE(relocation.r_info) != kRelativeType) continue;
      uint64_t target = 0;
      // The whole 8-byte word must lie in one segment's file bytes, because the copy below has no
      // check of its own.
      if (!fileOffset(relocation.r_offset, sizeof(uint64_t), &target)) {
        return "a relocation writes outside the file bytes of its segments";
      }
      const uint64_t value = static_cast<uint64_t>(relocation.r_addend);
      // The word now holds an address, not a file offset: an addend of 0x4010 is stored as 0x4010
      // and goes through fileOffset when readTable meets it.
      std::memcpy(bytes_ + target, &value, sizeof value);
    }
    return std::string();
  }

  // The address of the one section named HARLUNE_RESOURCE_TABLE_SECTION.
  std::string findTable(const Elf64_Ehdr& header, uint64_t* address) const {
    const std::string none = "it holds no resource table (no section " + std::string(HARLUNE_RESOURCE_TABLE_SECTION) + ")";
    if (header.e_shnum == 0) return none;
    if (header.e_shentsize != sizeof(Elf64_Shdr) ||
        !inside(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), size_)) {
      return "its section headers lie outside the file";
    }
    Elf64_Shdr names;
    // The index is tested before it picks a header, and the name bytes before the loop compares
    // against them.
    if (header.e_shstrndx >= header.e_shnum ||
        !readAt(header.e_shoff + uint64_t{header.e_shstrndx} * sizeof names, &names) ||
        !inside(names.sh_offset, names.sh_size, size_)) {
      return "its section names lie outside the file";
    }
    // Comparing the zero byte as well keeps a longer name that merely begins with the wanted one
    // from matching.
    const size_t wanted = sizeof HARLUNE_RESOURCE_TABLE_SECTION;  // with its zero byte
    bool found = false;
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
      Elf64_Shdr section;
      readAt(header.e_shoff + i * sizeof section, &section);
      if (!inside(section.sh_name, wanted, names.sh_size) ||
          std::memcmp(bytes_ + names.sh_offset + section.sh_name, HARLUNE_RESOURCE_TABLE_SECTION, wanted) != 0) {
        continue;
      }
      // The loop goes on after a match so that a second table is noticed instead of being passed
      // over.
      if (found) return "it holds two resource tables";
      if (section.sh_size != sizeof(HarluneResourceTable)) return "its resource table section is not one table long";
      found = true;
      *address = section.sh_addr;
    }
    return found ? std::string() : none;
  }

  std::string readTable(uint64_t address) {
    uint32_t count = 0;
    uint64_t entries = 0;
    // The fields are read one at a time into plain numbers: what the file stores as a pointer is
    // an address that must still be translated.
    if (!readAddress(address + offsetof(HarluneResourceTable, count), &count) ||
        !readAddress(address + offsetof(HarluneResourceTable, entries), &entries)) {
      return "its resource table lies outside the file bytes of its segments";
    }
    // The bound comes before the reserve, so a false count cannot ask for a huge allocation.
    if (count > kMostResources) return "its resource table holds more than " + std::to_string(kMostResources) + " entries";
    uint64_t first = 0;
    // An empty table needs no valid `entries` address; `first` then stays 0 and the loop does not
    // run.
    if (count > 0 && !fileOffset(entries, uint64_t{count} * sizeof(HarluneResourceEntry), &first)) {
      return "its resource entries lie outside the file bytes of its segments";
    }
    image_.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = first + uint64_t{i} * sizeof(HarluneResourceEntry);
      uint64_t type = 0, name = 0, data = 0;
      // The numbers are copied straight into the entry; its three pointers are set only by text
      // and resourceBytes, after their checks.
      HarluneResourceEntry entry{};
      readAt(at + offsetof(HarluneResourceEntry, type), &type);
      readAt(at + offsetof(HarluneResourceEntry, typeId), &entry.typeId);
      readAt(at + offsetof(HarluneResourceEntry, name), &name);
      readAt(at + offsetof(HarluneResourceEntry, nameId), &entry.nameId);
      readAt(at + offsetof(HarluneResourceEntry, data), &data);
      readAt(at + offsetof(HarluneResourceEntry, size), &entry.size);
      std::string fault = text(i, "type", type, &entry.type);
      if (fault.empty()) fault = text(i, "name", name, &entry.name);
      if (fault.empty()) fault = resourceBytes(i, data, entry.size, &entry.data);
      if (!fault.empty()) return fault;
      image_.entries.push_back(entry);
    }
    return std::string();
  }

  // A type or name: null (a number), or a zero-ended wide text in one segment's file bytes.
  std::string text(size_t index, const char* what, uint64_t address, const wchar_t** out) const {
    *out = nullptr;
    if (address == 0) return std::string();
    uint64_t offset = 0, end = 0;
    // The text is handed out as a wchar_t pointer into the buffer, so its offset must be a
    // multiple of that type's alignment.
    if (!fileOffset(address, sizeof(wchar_t), &offset, &end) || offset % alignof(wchar_t) != 0) {
      return entryFault(index, what) + " lies outside the file bytes of its segments or is not aligned";
    }
    // The bound includes the limit itself to leave room for the closing zero: 256 characters with
    // the zero at index 256 pass, 257 characters do not.
    for (size_t length = 0; length <= kLongestResourceName; ++length) {
      const uint64_t at = offset + length * sizeof(wchar_t);
      // Stops at the end of the segment that holds the text, even if the file goes on after it.
      if (!inside(at, sizeof(wchar_t), end)) break;
      wchar_t c;
      std::memcpy(&c, bytes_ + at, sizeof c);
      if (c == 0) {
        *out = reinterpret_cast<const wchar_t*>(bytes_ + offset);
        return std::string();
      }
    }
    return entryFault(index, what) + " has no end within " + std::to_string(kLongestResourceName) +
           " characters and its segment";
  }

  // The bytes of a resource, followed by the zero byte that the build puts after each.
  std::string resourceBytes(size_t index, uint64_t address, uint32_t size, const unsigned char** out) const {
    uint64_t offset = 0;
    // The sum is made in 64 bits, so the largest 32-bit size does not wrap to 0. A resource of
    // size 0 still needs its one closing byte.
    if (!fileOffset(address, uint64_t{size} + 1, &offset)) {
      return entryFault(index, "bytes") + " lie outside the file bytes of its segments";
    }
    if (bytes_[offset + size] != 0) return entryFault(index, "bytes") + " lack their closing zero byte";
    *out = bytes_ + offset;
    return std::string();
  }

  ResourceImage& image_;
  unsigned char* const bytes_;
  const uint64_t size_;
  std::vector<Load> loads_;
  bool hasDynamic_ = false;
  Elf64_Phdr dynamic_{};
};

}  // namespace

std::string readResourceImage(ResourceImage* image) {
  // An image used before may hold entries that point into earlier bytes, and readTable only
  // appends.
  image->entries.clear();
  return Reader(image).run();
}

}  // namespace platform
