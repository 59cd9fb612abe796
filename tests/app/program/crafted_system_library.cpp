// Writes a copy of the system resource library with one of its documents grown the way a
// hostile or broken library would grow it, every other resource kept:
//   images      the skin names 40 more image lists, each of its own 8192 x 8192 image
//   elements    the skin holds 60 MB of empty elements after its skins
//   menu        the edit menu ends with an item whose sub-menus nest 200,000 deep
//   apng        three image lists, each of an animated PNG that declares one frame and holds
//               30 of 2048 x 2048
//   gif         40 image lists, each of a GIF whose screen is 1 x 1 and whose frame 8192 x 8192
//   file        24 image lists naming one 2048 x 2048 PNG by a file reference (the PNG is
//               written beside the output as big.png)
//   jpeg        an image list of a progressive JPEG of 4000 x 4000 (within the allowance by its
//               header) with 50,000 scans after its first two
//   menu-16000  the edit menu's itemHeight and maxWidth 16,000
//   menu-40000  the edit menu's itemHeight 32,000 and maxWidth 40,000
//   menu-font   the edit menu's font of size 3,000
//   crafted_system_library <real library> <kind> <output file>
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
#include <utility>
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

std::string deflated(const std::string& raw) {
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                9) != Z_OK) {
    return std::string();
  }
  packed.resize(packedSize);
  return packed;
}

// The rows of a black picture of side x side in one bit a pixel, compressed: a few kilobytes
// that decode to side² x 4 bytes.
std::string blackRows(uint32_t side) { return deflated(std::string((1 + (side + 7) / 8) * size_t{side}, '\0')); }

std::string pngHeader(uint32_t side) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         pngChunk("IHDR", bigEndian(side) + bigEndian(side) + std::string("\x01\x00\x00\x00\x00", 5));
}

std::string blackPng(uint32_t side) {
  const std::string packed = blackRows(side);
  if (packed.empty()) return std::string();
  return pngHeader(side) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// An animated PNG whose animation control declares `declared` frames and which holds `frames`
// of side x side, each over the whole picture.
std::string animatedPng(uint32_t side, uint32_t declared, uint32_t frames) {
  const std::string packed = blackRows(side);
  if (packed.empty()) return std::string();
  uint32_t sequence = 0;
  auto frameControl = [&] {
    return pngChunk("fcTL", bigEndian(sequence++) + bigEndian(side) + bigEndian(side) + bigEndian(0) + bigEndian(0) +
                                std::string("\x00\x01\x00\x0a\x00\x00", 6));
  };
  std::string png = pngHeader(side) + pngChunk("acTL", bigEndian(declared) + bigEndian(0));
  png += frameControl() + pngChunk("IDAT", packed);
  for (uint32_t i = 1; i < frames; ++i) {
    png += frameControl();
    png += pngChunk("fdAT", bigEndian(sequence++) + packed);
  }
  return png + pngChunk("IEND", "");
}

std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// 35 bytes: a logical screen of 1 x 1 and one frame of side x side on it.
std::string gifLargerThanItsScreen(unsigned side) {
  return "GIF89a" + le16(1) + le16(1) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6) +
         "\x2c" + le16(0) + le16(0) + le16(side) + le16(side) + std::string("\x00\x02\x02\x44\x01\x00", 6) + ";";
}

// Entropy-coded bits, with a zero byte stuffed after every 0xFF.
class JpegBits {
 public:
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>((byte_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) flush();
    }
  }
  std::string finish() {
    while (filled_ != 0) put(1, 1);  // padded with ones
    return out_;
  }

 private:
  void flush() {
    out_ += static_cast<char>(byte_);
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }
  std::string out_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

std::string jpegSegment(uint8_t marker, const std::string& body) {
  return std::string{'\xff', static_cast<char>(marker)} + bigEndian(static_cast<uint32_t>(body.size() + 2)).substr(2) + body;
}

// A grey progressive JPEG of side x side: a scan of the DC values, then `scans` scans of the AC
// values, each ending every block at once with runs of empty blocks.
std::string progressiveJpeg(uint32_t side, int scans) {
  const uint32_t blocks = (side / 8) * (side / 8);
  const std::string side16 = bigEndian(side).substr(2);
  std::string jpeg("\xff\xd8", 2);
  jpeg += jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  jpeg += jpegSegment(0xC2, std::string("\x08", 1) + side16 + side16 + std::string("\x01\x01\x11\x00", 4));
  // DC table 0: one code "0" for a difference of nothing. AC table 0: "0" for a run of
  // 2^14 and more empty blocks, "10" for a run of 8 to 15.
  std::string dc(1, '\x00');
  dc += std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00", 1);
  std::string ac(1, '\x10');
  ac += std::string("\x01\x01", 2) + std::string(14, '\0') + std::string("\xe0\x30", 2);
  jpeg += jpegSegment(0xC4, dc + ac);
  jpeg += jpegSegment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
  JpegBits dcBits;
  for (uint32_t i = 0; i < blocks; ++i) dcBits.put(0, 1);
  jpeg += dcBits.finish();
  JpegBits acBits;
  uint32_t left = blocks;
  while (left >= 16384) {
    const uint32_t run = left < 32767 ? left : 32767;
    acBits.put(0, 1);
    acBits.put(run - 16384, 14);
    left -= run;
  }
  if (left >= 8 && left < 16) {
    acBits.put(2, 2);
    acBits.put(left - 8, 3);
  } else if (left != 0) {
    return std::string();  // a rest these two codes cannot end
  }
  const std::string acScan = jpegSegment(0xDA, std::string("\x01\x01\x00\x01\x3f\x00", 6)) + acBits.finish();
  for (int i = 0; i < scans + 1; ++i) jpeg += acScan;
  return jpeg + std::string("\xff\xd9", 2);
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

// Image lists named _big0, _big1, ... each of its own image IMGX:BIG<n>, all of the same bytes.
bool addImageLists(std::vector<Resource>& resources, int count, const std::string& picture) {
  std::string lists;
  for (int i = 0; i < count; ++i) {
    lists += "<imglist name=\"_big" + std::to_string(i) + "\" src=\"IMGX:BIG" + std::to_string(i) + "\" states=\"1\"/>\n";
  }
  if (picture.empty() || !insertBefore(find(resources, L"XML", L"SYS_XML_SKIN"), "</skin>", lists)) return false;
  for (int i = 0; i < count; ++i) resources.push_back(Resource{L"IMGX", L"BIG" + std::to_wstring(i), 0, 0, picture});
  return true;
}

// Sets attributes of the edit menu's root element, in place of any it has of the same name.
bool setMenuAttributes(std::vector<Resource>& resources, const std::vector<std::pair<std::string, std::string>>& set) {
  Resource* menu = find(resources, L"XML", L"SYS_XML_EDITMENU");
  if (menu == nullptr) return false;
  std::string& xml = menu->bytes;
  const size_t open = xml.find("<editmenu");
  const size_t close = open == std::string::npos ? open : xml.find('>', open);
  if (close == std::string::npos) return false;
  std::string tag = xml.substr(open, close - open);
  for (const auto& [name, value] : set) {
    const size_t at = tag.find(" " + name + "=\"");
    if (at != std::string::npos) tag.erase(at, tag.find('"', at + name.size() + 3) + 1 - at);
    tag += " " + name + "=\"" + value + "\"";
  }
  xml.replace(open, close - open, tag);
  return true;
}

bool grow(std::vector<Resource>& resources, const std::string& what, const std::string& output) {
  Resource* skin = find(resources, L"XML", L"SYS_XML_SKIN");
  if (what == "images") return addImageLists(resources, 40, blackPng(8192));
  if (what == "apng") return addImageLists(resources, 3, animatedPng(2048, 1, 30));
  if (what == "gif") return addImageLists(resources, 40, gifLargerThanItsScreen(8192));
  if (what == "jpeg") return addImageLists(resources, 1, progressiveJpeg(4000, 50000));
  if (what == "file") {
    const size_t slash = output.rfind('/');
    const std::string picture = (slash == std::string::npos ? std::string(".") : output.substr(0, slash)) + "/big.png";
    const std::string png = blackPng(2048);
    std::ofstream file(picture, std::ios::binary | std::ios::trunc);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !file.good()) return false;
    std::string lists;
    for (int i = 0; i < 24; ++i) {
      lists += "<imglist name=\"_big" + std::to_string(i) + "\" src=\"file:" + picture + "\" states=\"1\"/>\n";
    }
    return insertBefore(skin, "</skin>", lists);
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
  if (what == "menu-16000") return setMenuAttributes(resources, {{"itemHeight", "16000"}, {"maxWidth", "16000"}});
  if (what == "menu-40000") return setMenuAttributes(resources, {{"itemHeight", "32000"}, {"maxWidth", "40000"}});
  if (what == "menu-font") return setMenuAttributes(resources, {{"font", "size:3000"}});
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
    std::cerr << "usage: " << argv[0] << " <real library> <kind> <output file>\n";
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
  if (!grow(resources, argv[2], argv[3])) {
    std::cerr << "cannot make the '" << argv[2] << "' library from " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  const std::string bytes = library(resources);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
