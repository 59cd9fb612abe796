#ifndef HARLUNE_TESTS_PLATFORM_LINUX_MARK_H
#define HARLUNE_TESTS_PLATFORM_LINUX_MARK_H

// Gives the descriptor's packets the mark (SO_MARK), as the filtering area does to the
// program's sockets; 0 or -errno.
int markDescriptor(int fd, unsigned mark);

#endif
