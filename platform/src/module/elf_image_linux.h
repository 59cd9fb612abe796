// Whether a shared object's file is one the dynamic loader can map and run without harm. The
// loader trusts the headers: a file cut short faults on first touch, a dynamic-table address
// outside the image is read through, overlapping segments trip an assertion that ends the
// process, a relocation aimed outside the image writes there, a missing DT_NULL lets it read
// past the dynamic section, and a stack asked to be executable is made so for the whole process.
// Windows' loader refuses such an image instead; this check stands in for that refusal.
// Thread: any; it reads only through the descriptor it is given.
#ifndef HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H
#define HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H

#include <string>

namespace platform {

// Empty when the open file is an ELF shared object of this machine's class and byte order
// whose program headers, loadable segments and section headers lie inside the file, whose
// loadable segments ascend without overlapping and hold no more file bytes than memory, which
// keeps its stack not executable, whose dynamic section ends inside its bytes, whose tables,
// names, initialisers and relocations lie inside the loaded image; else why it is not.
std::string elfImageFault(int fd);

}  // namespace platform

#endif
