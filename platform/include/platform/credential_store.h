// Internal to the platform layer and its tests: where the credential area keeps its files.
#ifndef HARLUNE_PLATFORM_CREDENTIAL_STORE_H
#define HARLUNE_PLATFORM_CREDENTIAL_STORE_H

#include <string>

namespace platform {
namespace credentials {

// The directory of the stored credentials. By default $XDG_DATA_HOME/harlune/credentials,
// else $HOME/.local/share/harlune/credentials; as root, always under root's home from the
// account database (the environment may be the user's who started it). Tests and tools point it elsewhere; an empty
// path returns to the default. Entries kept for the session only are forgotten.
void setStoreDirectory(const std::string& path);
std::string storeDirectory();

}  // namespace credentials
}  // namespace platform

#endif
