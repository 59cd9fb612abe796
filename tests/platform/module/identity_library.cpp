// A tiny library that names the build it is: built several times under different names, each
// copy answers with its own. Its name sits in a table of pointers (relocated relative to the
// load address) that others may read, and its length is counted by the C library (a call
// through a symbol the loader binds), so that each form of relocation is one the loader's
// checks let pass.
#include <cstring>

extern "C" {
__attribute__((visibility("default"))) const char* libraryIdentityTable[] = {LIBRARY_IDENTITY};
__attribute__((visibility("default"))) const char* libraryIdentity() { return libraryIdentityTable[0]; }
__attribute__((visibility("default"))) size_t libraryIdentityLength() { return strlen(libraryIdentityTable[0]); }
}
