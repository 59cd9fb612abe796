// The adapter class and connection keys as a view of the TUN devices of a namespace, and
// the registry's answers to short buffers, missing keys and values, and bad handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_guid.h"
#include "installed_adapter.h"
#include "netns_scope.h"
#include "registry_model.h"

namespace {

using netns::must;

// Both paths end in the same class GUID. Below the first the adapters are numbered subkeys, below
// the second they are named by their own GUIDs, and NetCfgInstanceId under the first is what leads
// to the second.
constexpr char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr char kNetworkKey[] = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The expected GUIDs are worked out from the interface name, so the tests hold no GUID of an
// adapter as a literal.
std::string guid_of(const char* ifname) {
  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text(ifname, guid);
  return guid;
}

// Keeps the order of the enumeration, so comparing the result with a list also checks which index
// each key has.
std::vector<std::string> subkeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // The size goes in as the room in the buffer and comes out as the name's length without its
    // terminator. It must be set anew each round: left at 4 by "0000", it would be too small for
    // the next name.
    DWORD size = sizeof(name);
    const LSTATUS status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(status, ERROR_SUCCESS);
    // EXPECT_EQ does not leave the function, so without this break an error that repeats at each
    // index would keep the loop running for ever.
    if (status != ERROR_SUCCESS) break;
    EXPECT_EQ(size, strlen(name));
    names.push_back(name);
  }
  return names;
}

// Failures come back as text in angle brackets, so a test can expect them like a value: "<no key>"
// when the key does not open, "<2>" when the value is not found (ERROR_FILE_NOT_FOUND).
std::string text_value(const std::string& key_path, const char* value_name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char data[256];
  DWORD size = sizeof(data);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(key, value_name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  // Closed before the status is looked at, so that the early return below does not leak the
  // handle.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<" + std::to_string(status) + ">";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, strlen(data) + 1) << "the size counts the terminator";
  return data;
}

// Gives each test two adapters that must show, tunB and tunA, among devices that must not. The
// expected lists in the tests depend on this set and on the order in which it is made.
class RegistryTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    // A skip in the base class returns only from its own SetUp. Without this check the ip commands
    // below would still run.
    if (IsSkipped()) return;
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
    // What the tests add, hide or make fail through the model would otherwise outlast them, so it
    // is cleared both here and in TearDown.
    registry_model::reset();
    // Made out of name order, so that the index decides the class numbering.
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunB"));
    // Made second, tunA becomes 0001, although its name sorts before tunB.
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
    // A tap mode device and a plain link: neither may appear, as the first test expects exactly
    // two subkeys.
    ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tapC mode tap"));
    ASSERT_NO_FATAL_FAILURE(netns::add_link("veth0"));
    // TUN devices that are none of the program's: the user's, and a marked one renamed since.
    ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tunU mode tun"));
    // Marked under one name and then renamed, it must be missing from both keys: the mark does not
    // carry over to tunN.
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunM"));
    ASSERT_NO_FATAL_FAILURE(must("ip link set dev tunM name tunN"));
  }
  // GoogleTest calls this after a skipped or failed SetUp too, so it may not count on the devices
  // being there.
  void TearDown() override {
    registry_model::reset();
    NetnsTest::TearDown();
  }
};

// Follows the path a program takes from an adapter to its connection name: class number,
// NetCfgInstanceId, the network subkey of that GUID, then Name under Connection.
TEST_F(RegistryTest, EveryMarkedTunDeviceIsAnAdapterOfTheTapComponentWithItsConnectionName) {
  HKEY adapters;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &adapters), ERROR_SUCCESS);
  EXPECT_EQ(subkeys(adapters), (std::vector<std::string>{"0000", "0001"}));
  RegCloseKey(adapters);

  const std::string first = std::string(kClassKey) + "\\0000";
  EXPECT_EQ(text_value(first, "ComponentId"), "tap0901");
  EXPECT_EQ(text_value(first, "NetCfgInstanceId"), guid_of("tunB"));
  EXPECT_EQ(text_value(std::string(kClassKey) + "\\0001", "NetCfgInstanceId"), guid_of("tunA"));

  HKEY network;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNetworkKey, 0, KEY_READ, &network), ERROR_SUCCESS);
  // The network key lists its GUIDs in the same order as the class numbers, tunB before tunA, and
  // not sorted by text.
  EXPECT_EQ(subkeys(network), (std::vector<std::string>{guid_of("tunB"), guid_of("tunA")}));
  RegCloseKey(network);
  EXPECT_EQ(text_value(std::string(kNetworkKey) + "\\" + guid_of("tunA") + "\\Connection", "Name"), "tunA");
}

TEST_F(RegistryTest, WideFormsAnswerInWideCharacters) {
  const std::string path = std::string(kNetworkKey) + "\\" + guid_of("tunA") + "\\CONNECTION";
  // Widening char by char is right for ASCII only, which is all this path holds.
  std::wstring wide_path(path.begin(), path.end());
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide_path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
      << "key names match without regard to case";
  WCHAR name[256];
  DWORD size = sizeof(name);
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<LPBYTE>(name), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"tunA");
  // Value sizes are in bytes even in the wide form: four letters and the terminator make five
  // WCHARs.
  EXPECT_EQ(size, 5 * sizeof(WCHAR));
  RegCloseKey(key);

  HKEY adapters;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &adapters), ERROR_SUCCESS);
  WCHAR subkey[8];
  // Enumeration counts characters instead: 8 go in as the room with the terminator, 4 come out for
  // "0001" without it.
  DWORD length = 8;
  ASSERT_EQ(RegEnumKeyExW(adapters, 1, subkey, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(subkey), L"0001");
  EXPECT_EQ(length, 4u);
  RegCloseKey(adapters);
}

TEST_F(RegistryTest, AnswersShortBuffersMissingItemsAndBadHandlesAsWin32Does) {
  HKEY key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\NoSuchKey", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED)
      << "the view is read only";
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kClassKey) + "\\0000").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);

  // With no data buffer the call succeeds and only reports the size: "tap0901" has seven letters,
  // so 8 with the terminator.
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "ComponentId", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u) << "a size query counts the terminator";
  char tiny[4];
  // Four bytes cannot hold those eight. The call fails, but still replaces the 4 with the size
  // needed, so a caller can retry with a larger buffer.
  size = sizeof(tiny);
  EXPECT_EQ(RegQueryValueExA(key, "ComponentId", nullptr, nullptr, reinterpret_cast<LPBYTE>(tiny), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(RegQueryValueExA(key, "NoSuchValue", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[4];
  DWORD length = 4;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
      << "four characters need room for a fifth, the terminator";
  length = sizeof(name);
  // The indexes in use are 0 and 1. The end of the list is reported at 2 even though this buffer
  // is too short for any of the names.
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The variable still holds the old value after the close, so both a use and a second close must
  // find that the handle is no longer valid.
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// Changes made through the model lie over the view of the real devices: an added key joins the
// live ones, a removed one hides a live one, and a failure hits one operation on one key.
TEST_F(RegistryTest, ModelAddsHidesAndFails) {
  const std::string extra = std::string(kClassKey) + "\\0007";
  registry_model::set_string(extra, "ComponentId", "TAP0901");
  registry_model::remove_key(std::string(kNetworkKey) + "\\" + guid_of("tunA") + "\\Connection");
  // Only enumeration fails: opening the same key must still succeed below.
  registry_model::fail(kNetworkKey, registry_model::operation::enumerate, ERROR_ACCESS_DENIED);

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(subkeys(key), (std::vector<std::string>{"0000", "0001", "0007"}));
  RegCloseKey(key);
  EXPECT_EQ(text_value(extra, "ComponentId"), "TAP0901");
  // The added key exists but was given only a ComponentId, hence "not found" for the value. The
  // removed key on the next line cannot be opened at all.
  EXPECT_EQ(text_value(extra, "NetCfgInstanceId"), "<2>");
  EXPECT_EQ(text_value(std::string(kNetworkKey) + "\\" + guid_of("tunA") + "\\Connection", "Name"), "<no key>");

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNetworkKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[64];
  DWORD length = sizeof(name);
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // A failure may be set at any time and takes effect at the next open, though the same key opened
  // without trouble above.
  registry_model::fail(kClassKey, registry_model::operation::open, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClassKey, 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
}

}  // namespace
