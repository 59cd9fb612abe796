// Whether a shared object's file is one the dynamic loader can map without harm. The loader
// trusts the headers: a file cut short faults on first touch, a dynamic-table address outside
// the image is read through, overlapping segments trip an assertion that ends the process.
// Windows' loader refuses such an image instead; this check stands in for that refusal.
// Thread: any; it reads only through the descriptor it is given.
#ifndef HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H
#define HARLUNE_PLATFORM_ELF_IMAGE_LINUX_H

namespace platform {

// True when the open file is an ELF shared object of this machine's class and byte order whose
// program headers, loadable segments and section headers lie inside the file, whose loadable
// segments ascend without overlapping and hold no more file bytes than memory, and whose
// dynamic section and the tables it names for the loader lie inside the loaded image.
bool elfImageIsSound(int fd);

}  // namespace platform

#endif
