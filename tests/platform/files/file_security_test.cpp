// A file's security descriptor as the mode bits and the owner give it, read the way a Windows
// program reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares the security descriptors that the Win32 calls report with the owner and mode bits set
// through POSIX calls, first by path and then through an open handle. Descriptors and token data
// are fetched into byte vectors, and the SIDs taken from them are pointers into those vectors, so
// a vector must outlive its SIDs. The access list is then reduced to labelled entries that the
// tests compare with expected rights. Paths are widened byte by byte, which suits ASCII names
// only.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Asks twice: the call without a buffer must fail but report the size, and the second fills a
// vector of that size. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<BYTE> descriptorOf(const std::string& path) {
  DWORD needed = 0;
  const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  EXPECT_FALSE(GetFileSecurityW(wide(path).c_str(), asked, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> sd(needed);
  EXPECT_TRUE(GetFileSecurityW(wide(path).c_str(), asked, sd.data(), needed, &needed));
  return sd;
}

// Returns the whole buffer rather than the SID, because TOKEN_USER holds a pointer to a SID stored
// in the same buffer.
std::vector<BYTE> processUser() {
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(GetCurrentProcessToken(), TokenUser, nullptr, 0, &needed));
  std::vector<BYTE> user(needed);
  EXPECT_TRUE(GetTokenInformation(GetCurrentProcessToken(), TokenUser, user.data(), needed, &needed));
  return user;
}

struct Entry {
  std::string who;  // "owner", "everyone", "group"
  DWORD mask;
};

// Flattens the access list in its stored order, expecting only allow entries. A null list gives an
// empty result, so callers cannot tell it from a list without entries.
std::vector<Entry> entriesOf(std::vector<BYTE>& sd, PSID owner) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  std::vector<Entry> entries;
  if (dacl == nullptr) return entries;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* p = nullptr;
    EXPECT_TRUE(GetAce(dacl, i, &p));
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(p);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is the first DWORD of a SID stored in place at the end of the entry, so its address
    // is the SID's address.
    PSID sid = &ace->SidStart;
    // The owner is matched first. "group" means only that the SID is neither the owner nor
    // everyone; it is not compared with the file's real group.
    entries.push_back({EqualSid(sid, owner) ? "owner" : IsWellKnownSid(sid, WinWorldSid) ? "everyone" : "group",
                       ace->Mask});
  }
  void* beyond = nullptr;
  // Valid indexes run from 0 to AceCount - 1, so AceCount itself must be refused.
  EXPECT_FALSE(GetAce(dacl, dacl->AceCount, &beyond));
  return entries;
}

TEST(FileSecurity, OwnerAndAccessListFollowTheOwnerAndTheModeBits) {
  char pattern[] = "/tmp/platform-security-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::vector<BYTE> user = processUser();
  const PSID self = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  EXPECT_EQ(geteuid() == 0, IsWellKnownSid(self, WinLocalSystemSid) != FALSE) << "root runs as SYSTEM";

  constexpr DWORD kAdd = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
  // Each row is a mode and the rights it should give. 0700 leaves group and others nothing, so
  // only the owner's entry remains; 0755 has three entries but adds for neither. 01777 differs
  // from 0777 only in everyoneDeletes.
  struct Case {
    mode_t mode;
    size_t entries;
    bool groupAdds, everyoneAdds, everyoneDeletes;
  } cases[] = {
      {0700, 1, false, false, false},
      {0755, 3, false, false, false},
      {0775, 3, true, false, false},
      {0777, 3, true, true, true},
      {01777, 3, true, true, false},  // sticky: others add, but remove only their own
  };
  for (const Case& c : cases) {
    // The trace prints the mode in decimal, so 0755 shows up as 493.
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    std::vector<BYTE> sd = descriptorOf(dir);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(EqualSid(owner, self));
    const std::vector<Entry> entries = entriesOf(sd, owner);
    // Must stop the test on a mismatch, since entries[0] is read next.
    ASSERT_EQ(entries.size(), c.entries);
    EXPECT_EQ(entries[0].who, "owner");
    // The owner needs both add rights and the two rights to change the descriptor, while the
    // checks below accept either add right as adding.
    EXPECT_EQ(entries[0].mask & (kAdd | WRITE_DAC | WRITE_OWNER), kAdd | WRITE_DAC | WRITE_OWNER);
    for (const Entry& e : entries) {
      if (e.who == "group") EXPECT_EQ((e.mask & kAdd) != 0, c.groupAdds);
      if (e.who == "everyone") {
        EXPECT_EQ((e.mask & kAdd) != 0, c.everyoneAdds);
        EXPECT_EQ((e.mask & FILE_DELETE_CHILD) != 0, c.everyoneDeletes);
        // Holds even for 0777: write permission for others never includes changing the access list
        // or the owner.
        EXPECT_EQ(e.mask & (WRITE_DAC | WRITE_OWNER), 0u);
      }
    }
  }
  // Giving a folder away needs root, so other users skip this part.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    std::vector<BYTE> sd = descriptorOf(dir);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted));
    EXPECT_FALSE(EqualSid(owner, self)) << "another user's folder";
    EXPECT_FALSE(IsWellKnownSid(owner, WinLocalSystemSid));
  }
  DWORD needed = 0;
  EXPECT_FALSE(GetFileSecurityW(wide(dir + "/missing").c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  rmdir(dir.c_str());
}

// An open file's descriptor and its count of names are those of the file opened, whatever its
// name leads to by the time they are asked for.
TEST(FileSecurity, AnOpenFileIsDescribedAsItIsNotAsItsNameIsNow) {
  char pattern[] = "/tmp/platform-security-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string path = dir + "/file";
  // The explicit chmod makes the mode 0666 whatever the umask. The content is 4 bytes, the later
  // replacement 5, so the size tells which file is described.
  ASSERT_EQ(system(("printf data > " + path + " && chmod 0666 " + path).c_str()), 0);
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(link(path.c_str(), (dir + "/second").c_str()), 0);
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(info.nNumberOfLinks, 2u);
  // The name now leads to a private file of its own; the opened one keeps its second name only.
  ASSERT_EQ(system(("printf other > " + path + ".new && chmod 0600 " + path + ".new && mv " + path + ".new " + path).c_str()), 0);
  // The rename took one of the two names from the opened file, so its count drops from 2 to 1
  // although the handle did not change.
  ASSERT_TRUE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  EXPECT_EQ(info.nFileSizeLow, 4u);
  EXPECT_EQ(info.nFileSizeHigh, 0u);
  struct stat st;
  ASSERT_EQ(stat((dir + "/second").c_str(), &st), 0);
  // The file index comes in two 32-bit halves; joined, they must equal the inode reached through
  // the second name.
  EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, static_cast<uint64_t>(st.st_ino));

  const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  EXPECT_FALSE(GetKernelObjectSecurity(file, asked, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> sd(needed);
  ASSERT_TRUE(GetKernelObjectSecurity(file, asked, sd.data(), needed, &needed));
  EXPECT_EQ(sd, descriptorOf(dir + "/second")) << "the opened file's, not the one now at its name";
  // The file now at the path has mode 0600, so its descriptor must differ from that of the opened
  // 0666 file.
  EXPECT_NE(sd, descriptorOf(path));
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted));
  bool everyoneWrites = false;
  for (const Entry& e : entriesOf(sd, owner)) everyoneWrites |= e.who == "everyone" && (e.mask & FILE_WRITE_DATA) != 0;
  EXPECT_TRUE(everyoneWrites);

  CloseHandle(file);
  EXPECT_FALSE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The buffer is still large enough, so only the closed handle can make this fail.
  EXPECT_FALSE(GetKernelObjectSecurity(file, asked, sd.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
