// Whether a shared object's file holds everything its headers declare. The dynamic loader
// maps segments by their declared sizes; a file cut short then faults on first touch (a bus
// error in the loader itself), where Windows' loader refuses the image instead.
#ifndef HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H
#define HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H

#include <string>

namespace platform {

// True when the file is an ELF object of this machine's class and byte order whose program
// headers, loadable segments and section headers all lie inside the file.
bool elfImageIsWhole(const std::string& path);

}  // namespace platform

#endif
