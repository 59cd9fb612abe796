// Writes a copy of the system resource library with one of its documents grown the way a
// hostile or broken library would grow it, every other resource kept:
//   images    the skin names 40 more image lists, each of its own 8192 x 8192 image
//   elements  the skin holds 60 MB of empty elements after its skins
//   menu      the edit menu ends with an item whose sub-menus nest 200,000 deep
//   crafted_system_library <real library> <images|elements|menu> <output file>
// The output is a well-formed library of ours: one loadable segment whose addresses are its file
// offsets (so its pointers need no relocation) and the resource table in its own section.
#include <elf.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "elf_resource_image.h"

namespace {

struct Resource {
  std::wstring type, name;  // empty: numbered by the id
  uint32_t typeId = 0, nameId = 0;
  std::string bytes;
};

std::string bigEndian(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string pngChunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(static_cast<uint32_t>(crc));
}

// A black picture of side x side in one bit a pixel: a few kilobytes that decode to side² x 4 bytes.
std::string blackPng(uint32_t side) {
  const size_t row = 1 + (side + 7) / 8;
  std::string raw(row * side, '\0');
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                9) != Z_OK) {
    return std::string();
  }
  packed.resize(packedSize);
  const std::string header = bigEndian(side) + bigEndian(side) + std::string("\x01\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

Resource* find(std::vector<Resource>& resources, const wchar_t* type, const wchar_t* name) {
  for (Resource& r : resources) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

// Puts `text` before the last occurrence of `closing` in the resource's bytes.
bool insertBefore(Resource* resource, const std::string& closing, const std::string& text) {
  if (resource == nullptr) return false;
  const size_t at = resource->bytes.rfind(closing);
  if (at == std::string::npos) return false;
  resource->bytes.insert(at, text);
  return true;
}

bool grow(std::vector<Resource>& resources, const std::string& what) {
  Resource* skin = find(resources, L"XML", L"SYS_XML_SKIN");
  if (what == "images") {
    const std::string picture = blackPng(8192);
    std::string lists;
    for (int i = 0; i < 40; ++i) {
      lists += "<imglist name=\"_big" + std::to_string(i) + "\" src=\"IMGX:BIG" + std::to_string(i) + "\" states=\"1\"/>\n";
    }
    if (picture.empty() || !insertBefore(skin, "</skin>", lists)) return false;
    for (int i = 0; i < 40; ++i) {
      const std::wstring name = L"BIG" + std::to_wstring(i);
      resources.push_back(Resource{L"IMGX", name, 0, 0, picture});
    }
    return true;
  }
  if (what == "elements") {
    std::string empty;
    empty.reserve(60000000);
    while (empty.size() < 60000000) empty += "<a/>";
    return insertBefore(skin, "</skin>", empty);
  }
  if (what == "menu") {
    std::string nested;
    for (int i = 0; i < 200000; ++i) nested += "<item>Deeper";
    for (int i = 0; i < 200000; ++i) nested += "</item>";
    return insertBefore(find(resources, L"XML", L"SYS_XML_EDITMENU"), "</editmenu>", nested);
  }
  return false;
}

class Image {
 public:
  size_t size() const { return bytes_.size(); }
  void align(size_t to) { bytes_.resize((bytes_.size() + to - 1) / to * to, '\0'); }
  size_t append(const void* data, size_t length) {
    const size_t at = bytes_.size();
    bytes_.append(static_cast<const char*>(data), length);
    return at;
  }
  size_t appendWide(const std::wstring& text) {
    align(alignof(wchar_t));
    return append(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  template <class T>
  void put(size_t at, const T& value) {
    std::memcpy(&bytes_[at], &value, sizeof value);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

template <class T>
T* at(size_t offset) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(offset));
}

std::string library(const std::vector<Resource>& resources) {
  Image image;
  image.append(std::string(sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr), '\0').data(), sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr));
  std::vector<HarluneResourceEntry> entries;
  for (const Resource& r : resources) {
    HarluneResourceEntry entry{};
    entry.typeId = r.typeId;
    entry.nameId = r.nameId;
    if (!r.type.empty()) entry.type = at<const wchar_t>(image.appendWide(r.type));
    if (!r.name.empty()) entry.name = at<const wchar_t>(image.appendWide(r.name));
    image.align(16);
    entry.data = at<const unsigned char>(image.append(r.bytes.data(), r.bytes.size()));
    image.append("", 1);  // the zero byte after each resource
    entry.size = static_cast<uint32_t>(r.bytes.size());
    entries.push_back(entry);
  }
  image.align(16);
  const HarluneResourceTable table{static_cast<uint32_t>(entries.size()),
                                   at<const HarluneResourceEntry>(image.append(entries.data(), entries.size() * sizeof entries[0]))};
  const size_t tableAt = image.append(&table, sizeof table);
  const char names[] = "\0.shstrtab\0" HARLUNE_RESOURCE_TABLE_SECTION;
  const size_t namesAt = image.append(names, sizeof names);
  const size_t loaded = image.size();
  image.align(8);
  Elf64_Shdr sections[3]{};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = namesAt;
  sections[1].sh_size = sizeof names;
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_PROGBITS;
  sections[2].sh_flags = SHF_ALLOC;
  sections[2].sh_addr = tableAt;
  sections[2].sh_offset = tableAt;
  sections[2].sh_size = sizeof table;
  const size_t sectionsAt = image.append(sections, sizeof sections);

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof header;
  header.e_shoff = sectionsAt;
  header.e_ehsize = sizeof header;
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 1;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 1;
  image.put(0, header);
  image.put(sizeof header, Elf64_Phdr{PT_LOAD, PF_R, 0, 0, 0, loaded, loaded, 4096});
  return image.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " <real library> <images|elements|menu> <output file>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::ResourceImage real;
  real.size = file.size();
  real.bytes.reset(new unsigned char[file.size()]);
  std::memcpy(real.bytes.get(), file.data(), file.size());
  const std::string fault = platform::readResourceImage(&real);
  if (file.empty() || !fault.empty()) {
    std::cerr << argv[1] << " is no resource library: " << fault << "\n";
    return 1;
  }
  std::vector<Resource> resources;
  for (const HarluneResourceEntry& e : real.entries) {
    resources.push_back(Resource{e.type ? e.type : L"", e.name ? e.name : L"", e.typeId, e.nameId,
                                 std::string(reinterpret_cast<const char*>(e.data), e.size)});
  }
  if (!grow(resources, argv[2])) {
    std::cerr << "cannot make the '" << argv[2] << "' library from " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  const std::string bytes = library(resources);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
