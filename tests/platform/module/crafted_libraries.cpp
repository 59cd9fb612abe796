/*
 * Builds ELF shared libraries as byte strings, each odd or damaged in one respect and paired with
 * the refusal it should meet. One half patches copies of a working library; the other assembles
 * small libraries from nothing. The patching helpers take the image by value and return the
 * changed copy, so every case starts from the same bytes. Addresses must pass through fileOffset
 * before anything is read or written, and pointers in the resource table are followed through
 * their relocations instead of the stored words.
 */
#include "crafted_libraries.h"

#include <elf.h>

#include <cstring>
#include <functional>
#include <utility>

namespace crafted {
namespace {

const char kTableSection[] = ".harlune_resources";
// Beyond the end of any image here, yet positive as a signed addend and far enough from the 64-bit
// limit that adding a small offset does not wrap.
const Elf64_Xword kFarAway = 0x7ff000000000ull;

// Gives an all-zero record when it would run past the end of the image. The copy through memcpy
// means the offset need not be aligned.
template <class T>
T recordAt(const std::string& image, size_t offset) {
  T record{};
  if (offset + sizeof record <= image.size()) std::memcpy(&record, &image[offset], sizeof record);
  return record;
}

// Grows the image with zero bytes when the record ends past it, so callers that must keep the
// length have to check the bounds first.
template <class T>
void putAt(std::string& image, size_t offset, const T& record) {
  if (image.size() < offset + sizeof record) image.resize(offset + sizeof record);
  std::memcpy(&image[offset], &record, sizeof record);
}

// Calls `edit` on every record of type T in [offset, offset + size), writing back what it changed.
template <class T>
void eachRecord(std::string& image, size_t offset, size_t size, const std::function<void(T&)>& edit) {
  // Stops at the end of the range or of the image, whichever comes first, and leaves a partial
  // record at the end untouched. For 24-byte records a size of 50 visits offsets 0 and 24.
  for (size_t at = offset; at + sizeof(T) <= offset + size && at + sizeof(T) <= image.size(); at += sizeof(T)) {
    T record = recordAt<T>(image, at);
    edit(record);
    putAt(image, at, record);
  }
}

Elf64_Ehdr header(const std::string& image) { return recordAt<Elf64_Ehdr>(image, 0); }

std::string withHeader(std::string image, const std::function<void(Elf64_Ehdr&)>& edit) {
  Elf64_Ehdr h = header(image);
  edit(h);
  putAt(image, 0, h);
  return image;
}

std::string withSegments(std::string image, const std::function<void(Elf64_Phdr&)>& edit) {
  // The table's place and count are read before the first edit, so edits cannot change which
  // records are visited.
  const Elf64_Ehdr h = header(image);
  eachRecord<Elf64_Phdr>(image, h.e_phoff, h.e_phnum * sizeof(Elf64_Phdr), edit);
  return image;
}

void eachSegment(const std::string& image, const std::function<void(const Elf64_Phdr&)>& look) {
  // Reuses the editing walk on a temporary copy of the image, so `look` cannot alter the caller's
  // bytes.
  withSegments(image, [&](Elf64_Phdr& s) { look(s); });
}

// The file offset of a loaded address.
size_t fileOffset(const std::string& image, uint64_t address) {
  // Stays 0 when no segment holds the address. Only p_filesz bytes count, so an address in a
  // segment's zero-filled tail has no offset. With p_vaddr 0x2000 and p_offset 0x1000, address
  // 0x2010 gives 0x1010.
  size_t offset = 0;
  eachSegment(image, [&](const Elf64_Phdr& s) {
    if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) {
      offset = s.p_offset + (address - s.p_vaddr);
    }
  });
  return offset;
}

// Overwrites each entry with this tag and adds none: if the tag is absent, the image comes back
// unchanged.
std::string withDynamic(std::string image, Elf64_Sxword tag, Elf64_Xword value) {
  size_t offset = 0, size = 0;
  eachSegment(image, [&](const Elf64_Phdr& s) {
    if (s.p_type == PT_DYNAMIC) offset = s.p_offset, size = s.p_filesz;
  });
  eachRecord<Elf64_Dyn>(image, offset, size, [&](Elf64_Dyn& entry) {
    if (entry.d_tag == tag) entry.d_un.d_val = value;
  });
  return image;
}

uint64_t dynamicValue(const std::string& image, Elf64_Sxword tag) {
  // eachRecord writes every record back and so needs a mutable image; the copy takes those
  // unchanged writes. An absent tag gives 0.
  std::string copy = image;
  uint64_t value = 0;
  size_t offset = 0, size = 0;
  eachSegment(image, [&](const Elf64_Phdr& s) {
    if (s.p_type == PT_DYNAMIC) offset = s.p_offset, size = s.p_filesz;
  });
  eachRecord<Elf64_Dyn>(copy, offset, size, [&](Elf64_Dyn& entry) {
    if (entry.d_tag == tag) value = entry.d_un.d_val;
  });
  return value;
}

// The copy with `edit` applied to the relative relocation of the word at `address`.
std::string withRelocationOf(std::string image, uint64_t address, const std::function<void(Elf64_Rela&)>& edit) {
  // DT_RELA is an address and has to be translated, while DT_RELASZ is already a count of bytes.
  const size_t offset = fileOffset(image, dynamicValue(image, DT_RELA));
  eachRecord<Elf64_Rela>(image, offset, dynamicValue(image, DT_RELASZ), [&](Elf64_Rela& r) {
    if (r.r_offset == address && ELF64_R_TYPE(r.r_info) == R_X86_64_RELATIVE) edit(r);
  });
  return image;
}

// The value the relative relocation of the word at `address` gives it.
uint64_t relocatedValue(const std::string& image, uint64_t address) {
  // A relative relocation stores load base plus addend, so the addend is the target's address
  // within the library. The result stays 0 when the word has no such relocation, which layoutOf
  // reads as a null pointer.
  uint64_t value = 0;
  withRelocationOf(image, address, [&](Elf64_Rela& r) { value = static_cast<uint64_t>(r.r_addend); });
  return value;
}

std::string withSections(std::string image, const std::function<void(Elf64_Shdr&, const char* name)>& edit) {
  const Elf64_Ehdr h = header(image);
  const Elf64_Shdr names = recordAt<Elf64_Shdr>(image, h.e_shoff + h.e_shstrndx * sizeof(Elf64_Shdr));
  // Names are read from this untouched copy, so the pointer given to `edit` stays valid while the
  // image is being written.
  const std::string copy = image;
  eachRecord<Elf64_Shdr>(image, h.e_shoff, h.e_shnum * sizeof(Elf64_Shdr),
                         [&](Elf64_Shdr& s) { edit(s, copy.c_str() + names.sh_offset + s.sh_name); });
  return image;
}

Elf64_Shdr tableSection(const std::string& image) {
  // Stays all zero if no section has the name.
  Elf64_Shdr table{};
  withSections(image, [&](Elf64_Shdr& s, const char* name) {
    if (std::strcmp(name, kTableSection) == 0) table = s;
  });
  return table;
}

// Where the pieces of the library's resource table lie: the table, its first entry, and the
// first entry that has a name of text.
struct TableLayout {
  // These are addresses within the library, not file offsets.
  uint64_t table;
  uint64_t entries;
  uint64_t named;
};

TableLayout layoutOf(const std::string& image) {
  TableLayout layout{};
  layout.table = tableSection(image).sh_addr;
  // The table starts with a 32-bit entry count, and the pointer to the entries is at byte 8.
  layout.entries = relocatedValue(image, layout.table + 8);
  const uint32_t count = recordAt<uint32_t>(image, fileOffset(image, layout.table));
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 48 bytes long with the name pointer at byte 16, so entry 2 starts at byte 96 and
    // its name pointer is at 112. An entry without a relocation there has no text name and is
    // passed over; if none has one, `named` stays 0.
    const uint64_t entry = layout.entries + i * 48;
    if (relocatedValue(image, entry + 16) != 0) {
      layout.named = entry;
      break;
    }
  }
  return layout;
}

// A library made of a few lines of bytes: the header; three program headers (one loadable
// segment over the whole file, the dynamic section at 256, a stack that is not executable);
// the dynamic entries at 256; `tables` at 512. A file of `size` bytes of which 4 KiB are written.
Library made(const char* what, const std::vector<Elf64_Dyn>& dynamic, const std::string& tables, uint64_t size,
             const std::string& refusal, uint64_t dynamicSize = 0) {
  // Only these 4 KiB are held in memory; the full size travels beside them in the Library, so a 2
  // GiB case costs no more than a small one.
  std::string bytes(4096, '\0');
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_DYN;
  h.e_machine = EM_X86_64;
  h.e_version = EV_CURRENT;
  // The program headers follow the 64-byte header directly and end at 64 + 3 * 56 = 232, before
  // the dynamic entries at 256. No section headers are described, so these libraries have no
  // resource table section.
  h.e_phoff = sizeof h;
  h.e_ehsize = sizeof h;
  h.e_phentsize = sizeof(Elf64_Phdr);
  h.e_phnum = 3;
  putAt(bytes, 0, h);
  // A nonzero dynamicSize claims a larger dynamic section than the entries given, which may then
  // be none at all.
  const uint64_t dynamicBytes = dynamicSize != 0 ? dynamicSize : dynamic.size() * sizeof(Elf64_Dyn);
  // Offset and address are both 0, so in these libraries an address equals its file offset.
  putAt(bytes, sizeof h, Elf64_Phdr{PT_LOAD, PF_R | PF_W, 0, 0, 0, size, size, 4096});
  putAt(bytes, sizeof h + sizeof(Elf64_Phdr), Elf64_Phdr{PT_DYNAMIC, PF_R | PF_W, 256, 256, 256, dynamicBytes, dynamicBytes, 8});
  putAt(bytes, sizeof h + 2 * sizeof(Elf64_Phdr), Elf64_Phdr{PT_GNU_STACK, PF_R | PF_W, 0, 0, 0, 0, 0, 16});
  for (size_t i = 0; i < dynamic.size(); ++i) putAt(bytes, 256 + i * sizeof(Elf64_Dyn), dynamic[i]);
  // The tables must fit in the 3584 bytes after 512, or the string would grow beyond 4 KiB. The
  // dynamic entries before them have room for 16.
  bytes.replace(512, tables.size(), tables);
  return Library{what, bytes, refusal, size};
}

template <class T>
std::string wordsOf(std::initializer_list<T> words) {
  std::string bytes;
  for (T word : words) bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
  return bytes;
}

}  // namespace

std::vector<Library> damagedCopies(const std::string& image) {
  // The furthest file byte a loadable segment needs; a file cut one byte before it no longer holds
  // that segment.
  size_t segmentsEnd = 0;
  eachSegment(image, [&](const Elf64_Phdr& s) {
    if (s.p_type == PT_LOAD && s.p_offset + s.p_filesz > segmentsEnd) segmentsEnd = s.p_offset + s.p_filesz;
  });
  std::string random(4096, '\0');
  // A fixed formula gives the same bytes on every run. The first is 0, so the ELF magic cannot
  // match.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const TableLayout layout = layoutOf(image);
  const uint64_t firstNameAt = fileOffset(image, relocatedValue(image, layout.named + 16));
  // In an entry, the pointer to the resource bytes is at byte 32 and their size at byte 40.
  const uint64_t firstSize = recordAt<uint32_t>(image, fileOffset(image, layout.entries + 40));
  const char* const segmentOutside = "a segment's bytes lie outside the file";
  const char* const relocationsOutside = "its relocation table DT_RELA lies outside the file bytes of its segments";
  // Redirects a pointer through its addend. Changing the stored word would have no effect, since
  // applying the relocation overwrites it.
  auto relocated = [&](uint64_t address, Elf64_Sxword value) {
    return withRelocationOf(image, address, [&](Elf64_Rela& r) { r.r_addend = value; });
  };
  const auto far = static_cast<Elf64_Sxword>(kFarAway);
  // Each row breaks one rule and keeps the neighbouring ones. The 384 GiB relocation table is
  // still a multiple of 24 bytes, so only its extent is wrong, while the size plus one fails the
  // whole-number rule. The second dynamic section is the stack header given another type, and the
  // resource table disappears when its name starts one character later, without the dot.
  return {
      {"empty", "", "not a shared object of this machine"},
      {"random bytes", random, "not a shared object of this machine"},
      {"of another machine", withHeader(image, [](Elf64_Ehdr& h) { h.e_machine = EM_AARCH64; }),
       "not a shared object of this machine"},
      {"header only", image.substr(0, sizeof(Elf64_Ehdr)), "its program headers lie outside the file"},
      {"half the file", image.substr(0, image.size() / 2), segmentOutside},
      {"one byte short of a segment", image.substr(0, segmentsEnd - 1), segmentOutside},
      {"section table cut", image.substr(0, image.size() - 1), "its section headers lie outside the file"},
      {"a segment running past the file",
       withSegments(image, [](Elf64_Phdr& s) { if (s.p_type == PT_LOAD) s.p_filesz = kFarAway; }), segmentOutside},
      {"two dynamic sections",
       withSegments(image, [](Elf64_Phdr& s) { if (s.p_type == PT_GNU_STACK) s.p_type = PT_DYNAMIC; }),
       "it has two dynamic sections"},
      {"dynamic section of 256 GiB",
       withSegments(image, [](Elf64_Phdr& s) { if (s.p_type == PT_DYNAMIC) s.p_filesz = Elf64_Xword{1} << 38; }),
       "its dynamic section lies outside the file"},
      {"relocation table outside the image", withDynamic(image, DT_RELA, kFarAway), relocationsOutside},
      {"relocation table of 384 GiB", withDynamic(image, DT_RELASZ, sizeof(Elf64_Rela) << 34), relocationsOutside},
      {"relocation table of a broken size", withDynamic(image, DT_RELASZ, dynamicValue(image, DT_RELASZ) + 1),
       "its relocation table DT_RELA is not a whole number of relocations"},
      {"relocation aimed outside the image",
       withRelocationOf(image, layout.table + 8, [](Elf64_Rela& r) { r.r_offset = kFarAway; }),
       "a relocation writes outside the file bytes of its segments"},
      {"no resource table",
       withSections(image, [](Elf64_Shdr& s, const char* name) { if (std::strcmp(name, kTableSection) == 0) ++s.sh_name; }),
       "it holds no resource table (no section .harlune_resources)"},
      {"two resource tables",
       withSections(image, [&](Elf64_Shdr& s, const char* name) {
         // Sharing the name offset makes .dynamic a second section called .harlune_resources. Its
         // size becomes 16, one table long, so that the duplicate is at fault and not the size.
         if (std::strcmp(name, ".dynamic") == 0) s.sh_name = tableSection(image).sh_name, s.sh_size = 16;
       }),
       "it holds two resource tables"},
      {"resource table section of a wrong size",
       withSections(image, [](Elf64_Shdr& s, const char* name) { if (std::strcmp(name, kTableSection) == 0) s.sh_size = 8; }),
       "its resource table section is not one table long"},
      {"section headers outside the file", withHeader(image, [](Elf64_Ehdr& h) { h.e_shoff = kFarAway; }),
       "its section headers lie outside the file"},
      {"resource table outside the image",
       withSections(image, [](Elf64_Shdr& s, const char* name) { if (std::strcmp(name, kTableSection) == 0) s.sh_addr = kFarAway; }),
       "its resource table lies outside the file bytes of its segments"},
      {"a resource table of 65537 entries",
       [&] {
         std::string copy = image;
         // One more than the limit of 65536, the smallest count that is refused.
         putAt<uint32_t>(copy, fileOffset(image, layout.table), 65537);
         return copy;
       }(),
       "its resource table holds more than 65536 entries"},
      {"resource entries outside the image", relocated(layout.table + 8, far),
       "its resource entries lie outside the file bytes of its segments"},
      {"a resource name outside the image", relocated(layout.named + 16, far),
       "lies outside the file bytes of its segments or is not aligned"},
      {"a resource name not aligned", relocated(layout.named + 16, static_cast<Elf64_Sxword>(relocatedValue(image, layout.named + 16) + 1)),
       "lies outside the file bytes of its segments or is not aligned"},
      {"a resource name without its end",
       [&] {
         std::string copy = image;
         // Writes up to 258 four-byte characters over the name and its terminator, which is past
         // the 256 allowed. The bound on copy.size() keeps putAt from lengthening the file.
         for (size_t i = 0; i <= 257 && firstNameAt + 4 * i + 4 <= copy.size(); ++i) putAt<uint32_t>(copy, firstNameAt + 4 * i, 'A');
         return copy;
       }(),
       "has no end within 256 characters and its segment"},
      {"resource bytes outside the image", relocated(layout.entries + 32, far),
       "the bytes of its resource entry 0 lie outside the file bytes of its segments"},
      {"resource bytes of 4 GiB",
       [&] {
         std::string copy = image;
         // The largest 32-bit size, one byte short of 4 GiB, while the pointer to the bytes stays
         // valid.
         putAt<uint32_t>(copy, fileOffset(image, layout.entries + 40), 0xffffffffu);
         return copy;
       }(),
       "the bytes of its resource entry 0 lie outside the file bytes of its segments"},
      {"resource bytes without their closing zero",
       [&] {
         std::string copy = image;
         // A size one smaller moves the place where the closing zero is expected back by one byte,
         // while the bytes themselves stay as they were.
         putAt<uint32_t>(copy, fileOffset(image, layout.entries + 40), static_cast<uint32_t>(firstSize - 1));
         return copy;
       }(),
       "the bytes of its resource entry 0 lack their closing zero byte"},
  };
}

std::vector<Library> madeLibraries() {
  const uint64_t kib = 1024, mib = kib << 10, gib = mib << 10;
  const std::string noTable = "it holds no resource table (no section .harlune_resources)";
  // A symbol table of two symbols at 640 and its string table at 704, which the hash tables name.
  const std::vector<Elf64_Dyn> symbols = {{DT_SYMTAB, {640}}, {DT_SYMENT, {sizeof(Elf64_Sym)}},
                                          {DT_STRTAB, {704}}, {DT_STRSZ, {16}}};
  // Puts the hash table's entry first and the terminating DT_NULL last: six entries, 96 bytes from
  // offset 256, well short of the tables at 512.
  auto withSymbols = [&](Elf64_Dyn hash) {
    std::vector<Elf64_Dyn> dynamic = symbols;
    dynamic.insert(dynamic.begin(), hash);
    dynamic.push_back({DT_NULL, {0}});
    return dynamic;
  };
  auto tables = [](const std::string& hash) {
    std::string bytes = hash;
    // The hash table is padded to 128 bytes so that the symbols start at 512 + 128 = 640, where
    // DT_SYMTAB points. A longer hash table would run into them.
    bytes.resize(128 + 2 * sizeof(Elf64_Sym), '\0');
    bytes += std::string("\0x\0", 3);  // the second symbol is named "x"
    bytes[128 + sizeof(Elf64_Sym)] = 1;
    return bytes;
  };
  // GNU hash: bucket count, first hashed symbol, bloom words, bloom shift, then the words.
  const std::string noBloomWords = wordsOf<uint32_t>({1, 1, 0, 6, 1, 0});
  // The bloom word has every bit set, so it filters out no name and a lookup goes on to the
  // bucket, which names a symbol far past the two that exist.
  const std::string farBucket = wordsOf<uint32_t>({1, 1, 1, 6}) + wordsOf<uint64_t>({~0ull}) + wordsOf<uint32_t>({0x7fffffff, 0});
  // SysV hash: bucket count, chain count, the buckets, the chains.
  const std::string farSysvBucket = wordsOf<uint32_t>({1, 2, 0x7fffffff, 0, 0});
  // Rounded down to whole 24-byte relocations. 64 MiB less 4 KiB is exactly 2796032 of them, so a
  // table starting at 4 KiB ends at the end of the file.
  const uint64_t relocationsSize = (64 * mib - 4 * kib) / sizeof(Elf64_Rela) * sizeof(Elf64_Rela);
  // The hash table cases expect the missing resource table as their refusal, so the odd hash table
  // itself must do no harm. The 64 MiB case sits exactly on the size limit and gets past it, while
  // the 256 MiB and 2 GiB ones are refused for size. The 2 GiB dynamic section is 256 bytes
  // shorter than the file because it starts at 256.
  return {
      made("a dynamic section of DT_NULL alone", {{DT_NULL, {0}}}, "", 4 * kib, noTable),
      made("a GNU hash table of no bloom words", withSymbols({DT_GNU_HASH, {512}}), tables(noBloomWords), 4 * kib, noTable),
      made("a GNU hash bucket naming symbol 0x7fffffff", withSymbols({DT_GNU_HASH, {512}}), tables(farBucket), 4 * kib,
           noTable),
      made("a SysV hash bucket naming symbol 0x7fffffff", withSymbols({DT_HASH, {512}}), tables(farSysvBucket), 4 * kib,
           noTable),
      made("a sparse 2 GiB library whose dynamic section spans it", {}, "", 2 * gib,
           "it is larger than 64 MiB (2147483648 bytes)", 2 * gib - 256),
      made("a sparse 256 MiB library whose initialiser array spans it",
           {{DT_INIT_ARRAY, {4 * kib}}, {DT_INIT_ARRAYSZ, {256 * mib - 4 * kib}}, {DT_NULL, {0}}}, "", 256 * mib,
           "it is larger than 64 MiB (268435456 bytes)"),
      made("a sparse 64 MiB library whose relocation table spans it",
           {{DT_RELA, {4 * kib}}, {DT_RELASZ, {relocationsSize}}, {DT_RELAENT, {sizeof(Elf64_Rela)}}, {DT_NULL, {0}}}, "",
           64 * mib, noTable),
  };
}

}  // namespace crafted
