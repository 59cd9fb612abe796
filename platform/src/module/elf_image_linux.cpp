/*
 * Checks a shared object's file against what the dynamic loader would do with it, and gives the
 * first fault found as text, or an empty string. The ELF header comes first, then the program
 * headers, whose loadable segments fill the LoadedImage that later checks ask about addresses. The
 * dynamic section is read last, and its tables, names, function arrays and relocations are tested.
 * The order matters, since later steps use offsets and sizes that earlier ones have bounded.
 */
#include "elf_image_linux.h"

#include <sys/stat.h>

#include <cstring>

#include "elf_loaded_image_linux.h"
#include "elf_relocations_linux.h"

namespace platform {
namespace {

using namespace elf;

#if UINTPTR_MAX == UINT64_MAX
// The structures read here have the layout of the process's own word size and byte order, so a
// file in another form could not be parsed with them.
const unsigned char kOwnClass = ELFCLASS64;
#else
const unsigned char kOwnClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const unsigned char kOwnOrder = ELFDATA2LSB;
#else
const unsigned char kOwnOrder = ELFDATA2MSB;
#endif

// Where the loader's default stack is executable, an object that names no stack permissions
// makes it so.
#if defined(__x86_64__) || defined(__i386__)
const bool kStackExecutableByDefault = true;
#else
const bool kStackExecutableByDefault = false;
#endif

// The tables the loader reads from the image by their address alone.
const struct {
  int64_t tag;
  const char* name;
} kAddressedTables[] = {
    {DT_SYMTAB, "DT_SYMTAB"}, {DT_HASH, "DT_HASH"},     {DT_GNU_HASH, "DT_GNU_HASH"},
    {DT_VERSYM, "DT_VERSYM"}, {DT_VERDEF, "DT_VERDEF"}, {DT_VERNEED, "DT_VERNEED"},
};

// The entries whose value is an offset into the string table: names the loader reads.
const struct {
  int64_t tag;
  const char* name;
} kNamedEntries[] = {
    {DT_NEEDED, "DT_NEEDED"}, {DT_SONAME, "DT_SONAME"},       {DT_RPATH, "DT_RPATH"},
    {DT_RUNPATH, "DT_RUNPATH"}, {DT_AUXILIARY, "DT_AUXILIARY"}, {DT_FILTER, "DT_FILTER"},
};

// The arrays of functions the loader calls, and the size entry each needs.
const struct {
  int64_t tag;
  int64_t sizeTag;
  const char* name;
} kFunctionArrays[] = {
    {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "DT_INIT_ARRAY"},
    {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "DT_FINI_ARRAY"},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "DT_PREINIT_ARRAY"},
};

std::string headerFault(const Header& header, uint64_t size) {
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kOwnClass ||
      header.e_ident[EI_DATA] != kOwnOrder || header.e_type != ET_DYN) {
    return "not a shared object of this machine";
  }
  // The entry size must equal the structure's, because elfImageFault reads the table as an array
  // of it. With 56-byte entries, 9 headers at offset 64 need a file of at least 64 + 504 = 568
  // bytes.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader) ||
      !inside(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ProgramHeader), size)) {
    return "its program headers lie outside the file";
  }
  return std::string();
}

std::string sectionHeadersFault(const Header& header, uint64_t size) {
  // A stripped object may declare no section headers.
  if (header.e_shnum != 0 && (header.e_shentsize != sizeof(SectionHeader) ||
                              !inside(header.e_shoff, uint64_t{header.e_shnum} * sizeof(SectionHeader), size))) {
    return "its section headers lie outside the file";
  }
  return std::string();
}

// In file order the loader maps the loadable segments one after the other from the first
// one's base.
std::string loadsFault(const LoadedImage& image) {
  if (image.loads().empty()) return "it has no loadable segment";
  uint64_t end = 0;
  for (size_t i = 0; i < image.loads().size(); ++i) {
    const ProgramHeader& segment = image.loads()[i];
    if (!inside(segment.p_offset, segment.p_filesz, image.fileSize())) return "a segment's bytes lie outside the file";
    if (segment.p_filesz > segment.p_memsz) return "a segment holds more file bytes than memory";
    // The sum wraps in the header's own width, and it is tested before it is kept as the end that
    // the next segment must not start below: after a segment at 0x1000 of 0x800 bytes, the next
    // may start at 0x1800 but not at 0x17FF.
    if (segment.p_vaddr + segment.p_memsz < segment.p_vaddr) return "a segment's addresses wrap around";
    if (i > 0 && segment.p_vaddr < end) return "its segments overlap or descend";
    end = segment.p_vaddr + segment.p_memsz;
  }
  return std::string();
}

std::string stackFault(const ProgramHeader* stack) {
  if (stack != nullptr && (stack->p_flags & PF_X) != 0) return "it asks for an executable stack (PT_GNU_STACK)";
  // A missing header is a fault only where the default stack is executable; elsewhere it passes.
  if (stack == nullptr && kStackExecutableByDefault) {
    return "it names no stack permissions (PT_GNU_STACK), which makes the stack executable";
  }
  return std::string();
}

// The entries up to DT_NULL, which must lie inside the section's file bytes: the loader reads
// the table at its address in the mapped image until it meets one.
std::string readDynamic(const LoadedImage& image, const ProgramHeader& dynamic, std::vector<DynamicEntry>* entries) {
  if (!inside(dynamic.p_offset, dynamic.p_filesz, image.fileSize())) return "its dynamic section lies outside the file";
  std::vector<DynamicEntry> all;
  // Bytes after the last whole entry are dropped, since readTable takes whole records: 100 bytes
  // with 16-byte entries are read as 96, six entries. The address is used rather than p_offset
  // because the loader reads the mapped table.
  if (!image.readTable(dynamic.p_vaddr, dynamic.p_filesz - dynamic.p_filesz % sizeof(DynamicEntry), &all)) {
    return "its dynamic section lies outside the file bytes of its segments";
  }
  for (const DynamicEntry& entry : all) {
    if (entry.d_tag == DT_NULL) return std::string();
    entries->push_back(entry);
  }
  return "its dynamic section has no DT_NULL inside its bytes";
}

std::string tablesFault(const LoadedImage& image, const DynamicTable& dynamic) {
  uint64_t address = 0, size = 0;
  for (const auto& table : kAddressedTables) {
    // These entries carry no length, so just the first byte is tested.
    if (dynamic.find(table.tag, &address) && !image.loaded(address, 1)) {
      return std::string("its table ") + table.name + " lies outside the image";
    }
  }
  if (dynamic.find(DT_STRTAB, &address)) {
    dynamic.find(DT_STRSZ, &size);
    // A missing DT_STRSZ leaves size at 0. One byte is tested then, since an empty range would
    // also pass right at a segment's end.
    if (!image.loaded(address, size == 0 ? 1 : size)) return "its string table (DT_STRTAB, DT_STRSZ) lies outside the image";
  }
  return std::string();
}

std::string namesFault(const DynamicTable& dynamic, const StringTable& strings) {
  // Walks the entries instead of using find, which gives only the last of a tag, because DT_NEEDED
  // may repeat. Without a readable string table, strings is empty and any of these entries is a
  // fault.
  for (const DynamicEntry& entry : dynamic.entries()) {
    for (const auto& named : kNamedEntries) {
      if (entry.d_tag == named.tag && !strings.holdsName(entry.d_un.d_val)) {
        return std::string("the name of its ") + named.name + " lies past the end of its string table (DT_STRSZ)";
      }
    }
  }
  return std::string();
}

std::string initialisersFault(const LoadedImage& image, const DynamicTable& dynamic) {
  uint64_t address = 0, size = 0;
  for (const auto& array : kFunctionArrays) {
    if (!dynamic.find(array.tag, &address)) continue;
    if (!dynamic.find(array.sizeTag, &size)) return std::string("its ") + array.name + " has no size";
    uint64_t offset = 0;
    // The pointers must come from file bytes, not from the zero-filled rest of a segment, and the
    // size must be whole pointers: with 8-byte words 24 is three of them, and 20 is refused.
    if (size % sizeof(Word) != 0 || !image.inFile(address, size, &offset)) {
      return std::string("its ") + array.name + " lies outside the file bytes of the image";
    }
  }
  // The length of the function is not known, so just its first byte must lie in an executable
  // segment.
  if (dynamic.find(DT_INIT, &address) && !image.executable(address, 1)) return "its DT_INIT lies outside its code";
  if (dynamic.find(DT_FINI, &address) && !image.executable(address, 1)) return "its DT_FINI lies outside its code";
  return std::string();
}

std::string dynamicFault(const LoadedImage& image, const ProgramHeader& segment) {
  std::vector<DynamicEntry> entries;
  std::string fault = readDynamic(image, segment, &entries);
  if (!fault.empty()) return fault;
  const DynamicTable dynamic(std::move(entries));
  const StringTable strings = StringTable::of(image, dynamic);
  fault = tablesFault(image, dynamic);
  if (fault.empty()) fault = namesFault(dynamic, strings);
  if (fault.empty()) fault = initialisersFault(image, dynamic);
  if (fault.empty()) fault = relocationsFault(image, dynamic, strings);
  return fault;
}

}  // namespace

std::string elfImageFault(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
  LoadedImage image(fd, static_cast<uint64_t>(st.st_size));
  Header header;
  if (!image.readFile(0, &header, sizeof header)) return "not a shared object of this machine";
  std::string fault = headerFault(header, image.fileSize());
  if (!fault.empty()) return fault;

  // headerFault has shown that this many headers fit in the file, which bounds the allocation.
  // dynamic and stack will point into this vector, so it must not grow or go away while they are
  // used.
  std::vector<ProgramHeader> table(header.e_phnum);
  if (!image.readFile(header.e_phoff, table.data(), table.size() * sizeof(ProgramHeader))) {
    return "its program headers lie outside the file";
  }
  const ProgramHeader* dynamic = nullptr;
  const ProgramHeader* stack = nullptr;
  for (const ProgramHeader& segment : table) {
    if (segment.p_type == PT_LOAD) image.addLoad(segment);
    if (segment.p_type == PT_GNU_STACK) stack = &segment;  // the loader takes the last one
    if (segment.p_type == PT_DYNAMIC) {
      if (dynamic != nullptr) return "it has two dynamic sections";  // the loader takes one; a second would go unchecked
      dynamic = &segment;
    }
  }
  // The segments are judged before dynamicFault, whose address lookups rely on their ranges.
  fault = loadsFault(image);
  if (fault.empty()) fault = sectionHeadersFault(header, image.fileSize());
  if (fault.empty()) fault = stackFault(stack);
  // Without a dynamic section the loader refuses the object by itself.
  if (fault.empty() && dynamic != nullptr) fault = dynamicFault(image, *dynamic);
  return fault;
}

}  // namespace platform
