// Linux's socket headers, apart from the tests' WinSock ones.
#include "linux_mark.h"

#include <errno.h>
#include <sys/socket.h>

int markDescriptor(int fd, unsigned mark) {
  return setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0 ? 0 : -errno;
}
