// Damaged copies of a sound shared object, each made the way an attacker or a bad disk would:
// cut short, or with one header or dynamic-table value pointed where the loader must not go.
// Shared by the loader's table test and the program test that starts beside each copy.
#ifndef HARLUNE_TESTS_CRAFTED_LIBRARIES_H
#define HARLUNE_TESTS_CRAFTED_LIBRARIES_H

#include <string>
#include <vector>

namespace crafted {

struct Library {
  std::string what;
  std::string bytes;
};

// Every damaged copy of `image` (a 64-bit shared object of this machine).
std::vector<Library> damagedCopies(const std::string& image);

}  // namespace crafted

#endif
