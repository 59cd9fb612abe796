/*
 * Walks the relocation tables of a shared object and gives the first fault found as text, or an
 * empty string. The constructor notes the array slots that must be relocated; run then puts each
 * table entry through the target, symbol and slot checks. Those checks share the slot map and the
 * set of symbols already looked at, so the unrelocated slots can be told only after the last
 * table.
 */
#include "elf_relocations_linux.h"

#include <map>
#include <set>

namespace platform {
namespace {

using namespace elf;

// The loader applies the one kind of table this machine uses (and stops on an assertion when
// DT_PLTREL names the other).
#if defined(__x86_64__) || defined(__aarch64__)
using Relocation = Rela;
// tableFault reads the table as Relocation and holds the file's entry size against
// sizeof(Relocation), so these tags and that type must be changed together.
const int64_t kTableTag = DT_RELA, kTableSizeTag = DT_RELASZ, kEntrySizeTag = DT_RELAENT, kOtherKindTag = DT_REL;
const char* const kTableName = "DT_RELA";
#elif defined(__i386__) || defined(__arm__)
using Relocation = Rel;
const int64_t kTableTag = DT_REL, kTableSizeTag = DT_RELSZ, kEntrySizeTag = DT_RELENT, kOtherKindTag = DT_RELA;
const char* const kTableName = "DT_REL";
#else
#error "the relocation kind of this machine"
#endif

#if defined(__x86_64__)
// Only this type has its result checked against the executable segments when it fills an array
// slot.
const uint32_t kRelativeType = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
const uint32_t kRelativeType = R_AARCH64_RELATIVE;
#elif defined(__i386__)
const uint32_t kRelativeType = R_386_RELATIVE;
#elif defined(__arm__)
const uint32_t kRelativeType = R_ARM_RELATIVE;
#endif
const uint32_t kNoneType = 0;  // R_*_NONE: writes nothing

// Serves one check: the slot map and the symbol set fill up as run goes and are not reset.
class RelocationCheck {
 public:
  RelocationCheck(const LoadedImage& image, const DynamicTable& dynamic, const StringTable& strings)
      : image_(image), dynamic_(dynamic), strings_(strings) {
    uint64_t flags = 0;
    // An object can declare text relocations in two ways, by a tag of its own or by a bit in
    // DT_FLAGS; either one widens what targetFault accepts.
    textRelocations_ = dynamic.has(DT_TEXTREL) || (dynamic.find(DT_FLAGS, &flags) && (flags & DF_TEXTREL) != 0);
    // The slots must be known before run, because a relocation of an address that is not in the
    // map is not held to the rules for slots.
    collectSlots(DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "DT_INIT_ARRAY");
    collectSlots(DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "DT_FINI_ARRAY");
    collectSlots(DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "DT_PREINIT_ARRAY");
  }

  std::string run() {
    if (dynamic_.has(kOtherKindTag)) return "it has relocations of a kind this machine does not use";
    uint64_t pltKind = 0;
    if (dynamic_.find(DT_PLTREL, &pltKind) && static_cast<int64_t>(pltKind) != kTableTag) {
      return "its DT_PLTREL names relocations of a kind this machine does not use";
    }
    // The first fault ends the work; the later tables are then not read.
    std::string fault = tableFault(kTableTag, kTableSizeTag, kEntrySizeTag, kTableName);
    if (fault.empty()) fault = tableFault(DT_JMPREL, DT_PLTRELSZ, -1, "DT_JMPREL");
    if (fault.empty()) fault = relativeTableFault();
    // A slot may be filled from any of the three tables, so it counts as missing only once all
    // have been read. One named only by an R_*_NONE entry is still missing here.
    for (auto slot = slots_.begin(); fault.empty() && slot != slots_.end(); ++slot) {
      if (!slot->second.relocated) fault = std::string("a slot of its ") + slot->second.array + " is not relocated";
    }
    return fault;
  }

 private:
  // `array` points to the string literal given in the constructor and serves the fault text;
  // `relocated` turns true once a relocation of the slot has passed its checks.
  struct Slot {
    const char* array;
    bool relocated;
  };

  // The arrays were refused before unless they lie in file bytes (elf_image_linux.cpp); asked
  // again here, since the map grows with the size the file gives.
  void collectSlots(int64_t tag, int64_t sizeTag, const char* name) {
    uint64_t address = 0, size = 0, offset = 0;
    // An array that is absent adds no slots and is no fault here. The inFile test must come before
    // the loop, as it bounds `size` by the bytes the file really has.
    if (!dynamic_.find(tag, &address) || !dynamic_.find(sizeTag, &size) || !image_.inFile(address, size, &offset)) return;
    // A tail shorter than a word makes no slot: with 8-byte words, a size of 20 gives slots at 0
    // and 8. Where two arrays share an address, the later one names the slot.
    for (uint64_t at = 0; at + sizeof(Word) <= size; at += sizeof(Word)) slots_[address + at] = Slot{name, false};
  }

  // A table of `tag`, `sizeTag` bytes long, in the file bytes of the image; `entrySizeTag`
  // (when there is one) must give the size of one entry, as the loader asserts.
  std::string tableFault(int64_t tag, int64_t sizeTag, int64_t entrySizeTag, const char* name) {
    uint64_t address = 0, size = 0, entrySize = 0;
    if (!dynamic_.find(tag, &address)) return std::string();
    if (!dynamic_.find(sizeTag, &size)) return std::string("its ") + name + " has no size";
    // DT_JMPREL has no entry size tag of its own, so run passes -1 and this test is skipped.
    if (entrySizeTag >= 0 && (!dynamic_.find(entrySizeTag, &entrySize) || entrySize != sizeof(Relocation))) {
      return std::string("its ") + name + " names no entry size or a wrong one";
    }
    // The size must divide evenly before the bytes are read as an array of Relocation.
    if (size % sizeof(Relocation) != 0) return std::string("its ") + name + " is not a whole number of entries";
    std::vector<Relocation> entries;
    if (!image_.readTable(address, size, &entries)) {
      return std::string("its relocation table ") + name + " lies outside the file bytes of the image";
    }
    for (const Relocation& entry : entries) {
      std::string fault = relocationFault(entry);
      if (!fault.empty()) return fault;
    }
    return std::string();
  }

  // DT_RELR packs relative relocations: an even entry is an address, an odd one a bitmap of
  // the words after the last address, one bit per word.
  std::string relativeTableFault() {
    uint64_t address = 0, size = 0, entrySize = 0;
    if (!dynamic_.find(DT_RELR, &address)) return std::string();
    if (!dynamic_.find(DT_RELRSZ, &size)) return "its DT_RELR has no size";
    if (!dynamic_.find(DT_RELRENT, &entrySize) || entrySize != sizeof(Word)) return "its DT_RELR names no entry size or a wrong one";
    if (size % sizeof(Word) != 0) return "its DT_RELR is not a whole number of entries";
    std::vector<Word> entries;
    if (!image_.readTable(address, size, &entries)) return "its relocation table DT_RELR lies outside the file bytes of the image";
    const unsigned bits = 8 * sizeof(Word);
    // `next` is the first word that the coming bitmap speaks of; it carries over from entry to
    // entry, so the entries must be taken in order.
    uint64_t next = 0;
    for (Word entry : entries) {
      std::string fault;
      if ((entry & 1) == 0) {
        fault = relativeFault(entry);
        next = entry + sizeof(Word);
      } else {
        // Bit 0 only marks the entry as a bitmap, so bit 1 stands for `next` itself. With 8-byte
        // words, the entry 0x3000 relocates 0x3000 and sets `next` to 0x3008; a following 0x5 has
        // bit 2 set and relocates 0x3010.
        for (unsigned bit = 1; bit < bits && fault.empty(); ++bit) {
          if ((entry >> bit) & 1) fault = relativeFault(next + (bit - 1) * sizeof(Word));
        }
        // A bitmap covers its full span even where bits are clear: 63 words of 8 bytes, so `next`
        // goes from 0x3008 to 0x3200.
        next += (bits - 1) * sizeof(Word);
      }
      if (!fault.empty()) return fault;
    }
    return std::string();
  }

  std::string relocationFault(const Relocation& entry) {
    const uint32_t type = relocationType(entry.r_info);
    if (type == kNoneType) return std::string();
    std::string fault = targetFault(entry.r_offset);
    // The symbol is checked for every entry that is not R_*_NONE, whether or not it fills a slot.
    if (fault.empty()) fault = symbolFault(relocationSymbol(entry.r_info));
    if (!fault.empty()) return fault;
    auto slot = slots_.find(entry.r_offset);
    if (slot == slots_.end()) return std::string();
    // A relative slot must come to lie in the object's code; a symbol's value is the
    // loader's to find, and it refuses one it cannot.
    uint64_t value = 0;
    if (relocationSymbol(entry.r_info) == 0 && type == kRelativeType &&
        (!addend(entry, &value) || !image_.executable(value, 1))) {
      return std::string("a slot of its ") + slot->second.array + " is relocated outside its code";
    }
    slot->second.relocated = true;
    return std::string();
  }

  std::string relativeFault(uint64_t target) {
    std::string fault = targetFault(target);
    if (!fault.empty()) return fault;
    auto slot = slots_.find(target);
    if (slot == slots_.end()) return std::string();
    Word value = 0;
    // A DT_RELR entry carries no addend: the word already at the target is the address before
    // loading, so that word must lie in code.
    if (!image_.read(target, &value, sizeof value) || !image_.executable(value, 1)) {
      return std::string("a slot of its ") + slot->second.array + " is relocated outside its code";
    }
    slot->second.relocated = true;
    return std::string();
  }

  std::string targetFault(uint64_t target) const {
    // With text relocations the loader also writes to segments that are otherwise read-only, so
    // being loaded is enough.
    const bool inside = textRelocations_ ? image_.loaded(target, sizeof(Word)) : image_.writable(target, sizeof(Word));
    return inside ? std::string() : "a relocation writes outside the writable image";
  }

  std::string symbolFault(uint64_t index) {
    // Index 0 means no symbol. Many entries may name the same symbol, so each index is looked up
    // once; remembering it before the checks does no harm, since a fault ends the run.
    if (index == 0 || !checkedSymbols_.insert(index).second) return std::string();
    uint64_t table = 0;
    Symbol symbol;
    // The index is held against the file size first, which keeps the multiplication below from
    // overflowing.
    if (!dynamic_.find(DT_SYMTAB, &table) || index > image_.fileSize() / sizeof(Symbol) ||
        !image_.read(table + index * sizeof(Symbol), &symbol, sizeof symbol)) {
      return "a relocation names a symbol outside the symbol table";
    }
    if (!strings_.holdsName(symbol.st_name)) return "a relocation names a symbol whose name lies past the end of its string table";
    return std::string();
  }

  // The value a relative relocation gives, less the load address.
  static bool addend(const Rela& entry, uint64_t* value) {
    *value = static_cast<uint64_t>(entry.r_addend);
    return true;
  }
  // A Rel entry has no addend field; the addend is the word already stored at its target.
  bool addend(const Rel& entry, uint64_t* value) const {
    Word word = 0;
    if (!image_.read(entry.r_offset, &word, sizeof word)) return false;
    *value = word;
    return true;
  }

  // The three references are borrowed, so the arguments must outlive the check.
  const LoadedImage& image_;
  const DynamicTable& dynamic_;
  const StringTable& strings_;
  bool textRelocations_ = false;
  // Keyed by the address before loading, the same form as r_offset, so a relocation finds its slot
  // directly.
  std::map<uint64_t, Slot> slots_;
  std::set<uint64_t> checkedSymbols_;
};

}  // namespace

std::string relocationsFault(const LoadedImage& image, const DynamicTable& dynamic, const StringTable& strings) {
  return RelocationCheck(image, dynamic, strings).run();
}

}  // namespace platform
