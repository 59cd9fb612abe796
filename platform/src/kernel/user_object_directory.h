#ifndef PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H
#define PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H

// Where this user's named objects (mutexes, semaphores) keep their lock files: a folder that
// belongs to the user, mode 0700, not a link, so that no other user can put anything at an
// object's name. Every process of the user finds the same one, as the processes of one
// Windows session share one namespace; other users' processes never see it.

#include <string>

namespace platform {

// The folder's path with a trailing '/', made on first need. An entry of another user where
// the folder should be is left alone, said in the debug output, and the next of a few fixed
// names is tried. False with errno set when none of them can be had.
bool userObjectDirectory(std::string* directory);

}  // namespace platform

#endif
