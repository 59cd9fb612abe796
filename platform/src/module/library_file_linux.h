// Opening and reading a library file as data. A library is trusted only as far as its folder
// and its file are: the folder is opened without following a link in its last component, and
// the file in it without following any, so that what is judged (owner and mode, by descriptor)
// is what is read; neither may be changed by a user other than root and this program's. The
// file is read whole into memory, refused before reading when larger than the bound, and the
// read itself stops at the bound, since a file's size is not the bytes it holds.
// Thread: any; nothing shared.
#ifndef HARLUNE_PLATFORM_LIBRARY_FILE_LINUX_H
#define HARLUNE_PLATFORM_LIBRARY_FILE_LINUX_H

#include <windows.h>

#include <platform/unique_fd.h>

#include <sys/types.h>

#include <memory>
#include <string>

namespace platform {

class LibraryFile {
 public:
  // Finds the requested library (a bare name beside the program first, then in the current
  // folder, and nowhere when the program's own folder is not known; no extension means ".dll")
  // and opens it. 0, or the error LoadLibrary gives with
  // `why` saying what for the log (empty when no such file exists).
  DWORD open(const std::string& requested, std::string* why);
  // Reads the whole file, at most `limit` bytes, into `bytes` (`size` of them); 0, or
  // ERROR_BAD_EXE_FORMAT and `why`.
  DWORD read(size_t limit, std::unique_ptr<unsigned char[]>* bytes, size_t* size, std::string* why) const;

  const std::string& path() const { return path_; }  // its folder's real path and its name
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  UniqueFd fd_;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
};

}  // namespace platform

#endif
