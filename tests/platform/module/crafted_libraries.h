// Crafted library files, each made the way an attacker or a bad disk would: copies of a sound
// resource library cut short or with one value of what its reader reads pointed where it must
// not go, and small files made from a few lines of bytes that once took the program down when
// they were handed to the system loader. Shared by the loader's table tests and the program
// test that starts beside each copy.
#ifndef HARLUNE_TESTS_CRAFTED_LIBRARIES_H
#define HARLUNE_TESTS_CRAFTED_LIBRARIES_H

#include <cstdint>
#include <string>
#include <vector>

namespace crafted {

struct Library {
  std::string what;
  std::string bytes;
  std::string refusal;  // what the loader's log line gives as the reason
  uint64_t size = 0;    // when larger than the bytes: the file's size, the rest a hole (ftruncate)
};

// Every damaged copy of `image` (a 64-bit resource library of ours whose table holds a named
// entry, with its relative relocations in DT_RELA).
std::vector<Library> damagedCopies(const std::string& image);
// The files that crashed the system loader or made the old checks take gigabytes: a dynamic
// section of DT_NULL alone, hash tables of no bloom words or with a bucket naming symbol
// 0x7fffffff, sparse files whose dynamic section or initialiser array spans gigabytes; and a
// sparse file at the size a resource library may have, whose relocation table spans it.
std::vector<Library> madeLibraries();

}  // namespace crafted

#endif
