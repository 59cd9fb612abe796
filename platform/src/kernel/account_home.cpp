/*
 * Looks up a user's home folder in the account database, doubling the buffer from 1024 bytes up to
 * 1 MiB while it is too small; failure or an unknown user gives an empty string.
 */
#include <platform/account_home.h>

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace platform {

std::string accountHome(uid_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
  }
}

}  // namespace platform
