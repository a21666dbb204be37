/*
 * Keeps a saved copy of a key tree or of the LogPixels value in a slot while a test object lives,
 * and writes it back from there. Both constructors first run the same restore function as their
 * destructors, then save, then change the registry. The slot's existence is the only sign that
 * something is to be put back, so a restore that finds none changes nothing, and one that finds it
 * drops it last.
 */
#include "registry_snapshot.h"

#include <gtest/gtest.h>

#include <utility>

#include "win32_raii.h"

namespace ts {

namespace {

constexpr wchar_t kSavedRoot[] = L"Software\\AmbrixTests\\Saved";

std::wstring SavedSlot(const wchar_t* slot) { return std::wstring(kSavedRoot) + L"\\" + slot; }

// The slot removed, and the keys above it when no other slot is left.
void DropSlot(const wchar_t* slot) {
  RegDeleteTreeW(HKEY_CURRENT_USER, SavedSlot(slot).c_str());
  // RegDeleteKeyW refuses a key that still has subkeys, so another slot in use keeps both parents
  // alive.
  RegDeleteKeyW(HKEY_CURRENT_USER, kSavedRoot);
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\AmbrixTests");
}

// A slot without a "Tree" subkey records that the key did not exist: it is then removed and not
// made again.
void RestoreKeyTree(const wchar_t* slot, HKEY root, const std::wstring& path) {
  raii::unique_hkey saved;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SavedSlot(slot).c_str(), 0, KEY_READ, saved.put()) != ERROR_SUCCESS) return;
  // Cleared first because RegCopyTreeW merges into what is there, and keys the test added would
  // survive.
  RegDeleteTreeW(root, path.c_str());
  raii::unique_hkey tree;
  if (RegOpenKeyExW(saved.get(), L"Tree", 0, KEY_READ, tree.put()) == ERROR_SUCCESS) {
    raii::unique_hkey original;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, original.put(), nullptr) ==
        ERROR_SUCCESS) {
      RegCopyTreeW(tree.get(), nullptr, original.get());
    }
  }
  saved.reset();
  DropSlot(slot);
}

void RestoreLogPixels() {
  raii::unique_hkey saved;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SavedSlot(L"LogPixels").c_str(), 0, KEY_READ, saved.put()) != ERROR_SUCCESS) {
    return;
  }
  DWORD existed = 0, data = 0, size = sizeof(DWORD);
  RegQueryValueExW(saved.get(), L"Existed", nullptr, nullptr, reinterpret_cast<BYTE*>(&existed), &size);
  // The query above wrote the length it found into size, so the buffer's full size is set again.
  size = sizeof(DWORD);
  RegQueryValueExW(saved.get(), L"Data", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
  saved.reset();
  raii::unique_hkey desktop;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, desktop.put()) == ERROR_SUCCESS) {
    if (existed)
      RegSetValueExW(desktop.get(), L"LogPixels", 0, REG_DWORD, reinterpret_cast<BYTE*>(&data), sizeof data);
    else RegDeleteValueW(desktop.get(), L"LogPixels");
  }
  DropSlot(L"LogPixels");
}

}  // namespace

KeyTreeForTests::KeyTreeForTests(const wchar_t* slot, HKEY root, std::wstring path)
    : slot_(slot), root_(root), path_(std::move(path)) {
  // This has to come before saving, or the replacement left in place would be saved as the
  // original. The slot name is kept as a pointer and must outlive the object.
  RestoreKeyTree(slot_, root_, path_);  // a leftover of an earlier run
  raii::unique_hkey saved;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SavedSlot(slot_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            saved.put(), nullptr),
            ERROR_SUCCESS);
  raii::unique_hkey original;
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ, original.put()) == ERROR_SUCCESS) {
    raii::unique_hkey tree;
    RegCreateKeyExW(saved.get(), L"Tree", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, tree.put(), nullptr);
    EXPECT_EQ(RegCopyTreeW(original.get(), nullptr, tree.get()), ERROR_SUCCESS);
  }
  original.reset();
  const LSTATUS rc = RegDeleteTreeW(root_, path_.c_str());
  EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
}

KeyTreeForTests::~KeyTreeForTests() { RestoreKeyTree(slot_, root_, path_); }

void KeyTreeForTests::SetCommand(const std::wstring& command) {
  raii::unique_hkey key;
  ASSERT_EQ(RegCreateKeyExW(root_, (path_ + L"\\shell\\open\\command").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  // A null name sets the default value, and the byte count includes the ending null: five
  // characters give (5 + 1) * 2 = 12 bytes.
  ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

LogPixelsForTests::LogPixelsForTests(DWORD dpi) {
  RestoreLogPixels();  // a leftover of an earlier run
  raii::unique_hkey desktop, saved;
  // If the desktop key cannot be opened, no slot is made, and the destructor then leaves LogPixels
  // alone.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, desktop.put(),
                      nullptr) != ERROR_SUCCESS ||
      RegCreateKeyExW(HKEY_CURRENT_USER, SavedSlot(L"LogPixels").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      saved.put(), nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot set LogPixels";
    return;
  }
  DWORD data = 0, size = sizeof data;
  // 1 when the value could be read, else 0, which makes the restore delete LogPixels.
  const DWORD existed = RegQueryValueExW(desktop.get(), L"LogPixels", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS;
  RegSetValueExW(saved.get(), L"Existed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&existed), sizeof existed);
  RegSetValueExW(saved.get(), L"Data", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  EXPECT_EQ(
      RegSetValueExW(desktop.get(), L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
      ERROR_SUCCESS);
}

LogPixelsForTests::~LogPixelsForTests() { RestoreLogPixels(); }

}  // namespace ts
