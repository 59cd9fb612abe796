// Damaged copies of a sound shared object, each made the way an attacker or a bad disk would:
// cut short, or with one header, dynamic-table or relocation value pointed where the loader
// must not go. Shared by the loader's table test and the program test that starts beside each copy.
#ifndef HARLUNE_TESTS_CRAFTED_LIBRARIES_H
#define HARLUNE_TESTS_CRAFTED_LIBRARIES_H

#include <string>
#include <vector>

namespace crafted {

struct Library {
  std::string what;
  std::string bytes;
  std::string refusal;  // what the loader's log line gives as the reason
};

// Every damaged copy of `image` (a 64-bit shared object of this machine with an initialiser
// array, a finaliser array and relative and symbol relocations in DT_RELA).
std::vector<Library> damagedCopies(const std::string& image);
// Every damaged copy of `image` (as above, with its relative relocations packed in DT_RELR and
// calls bound through DT_JMPREL).
std::vector<Library> damagedPackedCopies(const std::string& image);

}  // namespace crafted

#endif
