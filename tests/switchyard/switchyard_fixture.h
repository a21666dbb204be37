// Fixtures of the dispatcher tests: a private copy of Switchyard.dll loaded
// from its own folder, with its COM imports observed; the test handlers; and
// registry plantings that are removed again (HKCR of the test prefix, so the
// test programs hold ctest's "registry" lock).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "handler/test_handler.h"
#include "test_support.h"

namespace sy {

// {F30EC3AD-93AE-11D3-BB7D-00C0F045F61B} and friends, written out here so
// that the tests do not share the product's header.
inline constexpr CLSID kClsidFactory = {0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
inline constexpr IID kIidFactory = {0xF30EC3AC, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
inline constexpr GUID kLibid = {0xF30EC3A0, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
inline constexpr wchar_t kClsidText[] = L"{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}";
inline constexpr wchar_t kLibidText[] = L"{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}";
inline constexpr wchar_t kHandlerListKey[] = L"Switchyard.Factory\\SwitchyardHandlers";
inline constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// What the copy's calls into ole32 did, counted by patching its import table.
struct ComCalls {
  LONG clsidFromString = 0;
  LONG initialize = 0;
  HRESULT lastInitialize = E_FAIL;
  LONG uninitialize = 0;
  LONG createInstance = 0;
  HRESULT lastCreate = E_FAIL;
};
ComCalls ObservedComCalls();
void ResetComCalls();

// Points one import of `module` from `dll` at `replacement`. False if the
// module does not import it by name.
bool PatchImport(HMODULE module, const char* dll, const char* name, void* replacement);

class SwitchyardCopy {
public:
  // observeCom: route the copy's CoInitializeEx, CoUninitialize,
  // CoCreateInstance and CLSIDFromString through counters.
  explicit SwitchyardCopy(bool observeCom = true);
  // A copy whose "REGISTRY" 101 resource holds this text instead.
  explicit SwitchyardCopy(const std::string& registrarScript);
  ~SwitchyardCopy();
  SwitchyardCopy(const SwitchyardCopy&) = delete;
  SwitchyardCopy& operator=(const SwitchyardCopy&) = delete;

  std::wstring dllPath() const { return dir_ / L"Switchyard.dll"; }
  HMODULE module() const { return module_.get(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
  HRESULT CanUnloadNow() const;
  HRESULT Register() const;
  HRESULT Unregister() const;
  raii::com_ptr<IClassFactory> ClassObject() const;
  // A new Factory (it reads the handler list now), asked for iid.
  template <typename I>
  raii::com_ptr<I> Create(REFIID iid) const {
    raii::com_ptr<I> out;
    if (auto f = ClassObject()) f->CreateInstance(nullptr, iid, out.put_void());
    return out;
  }

private:
  void Install(bool observeCom, const std::string* registrarScript);
  ts::TempDir dir_;
  raii::unique_library module_;
};

// One of the test handler DLLs, kept loaded by the test so that its records
// survive COM's unloading at the end of each apartment.
class TestHandler {
public:
  explicit TestHandler(char letter);  // 'A', 'B' or 'W'
  const std::wstring& path() const { return path_; }
  void Reset(UINT answer) const;
  std::vector<sytest::HandlerCall> Calls() const;  // the first kMaxCalls
  LONG CallCount() const;                          // all of them
  // At its next question, the handler acts on this request (see AskAgain).
  void AskAgain(sytest::AskAgain* request) const;
  // Its next `times` questions each go on to a new object of this class.
  void CreateAndAsk(const CLSID& clsid, LONG times) const;
  LONG Created() const;
  LONG Live() const;

private:
  std::wstring path_;
  raii::unique_library module_;
  sytest::ResetFn reset_ = nullptr;
  sytest::CallsFn calls_ = nullptr;
  sytest::CountFn created_ = nullptr;
  sytest::CountFn live_ = nullptr;
  sytest::AskAgainFn askAgain_ = nullptr;
  sytest::CreateAndAskFn createAndAsk_ = nullptr;
};

// HKCR\CLSID\{clsid}\InprocServer32 for a test handler, removed at the end.
class ClassRegistration {
public:
  ClassRegistration(const std::string& clsid, const std::wstring& dll, const wchar_t* threadingModel = L"Apartment");
  ~ClassRegistration();

private:
  std::wstring key_;
};

// A move of C:\from to C:\to, both folders, asked through the dispatcher's
// copy hook interface of this width ('A' or 'W'); 0 when it has none.
UINT AskMove(IUnknown* dispatcher, char width);

// HKCR\CLSID\{clsid}\<subkey> naming another class, as TreatAs or
// AutoConvertTo do; the class key goes at the end.
class ClassRedirect {
public:
  ClassRedirect(const std::string& clsid, const wchar_t* subkey, const std::wstring& target);
  ~ClassRedirect();

private:
  std::wstring key_;
};

// The handler list HKCR\Switchyard.Factory\SwitchyardHandlers as a test wants
// it (missing, or with these subkeys); what was there before comes back at the end.
class HandlerList {
public:
  static constexpr bool kMissing = false;
  explicit HandlerList(const std::vector<std::string>& names, bool present = true);
  ~HandlerList();
  void Add(const std::string& name) const;
  void Add(const std::wstring& name) const;
  void SetValue(const std::string& subkey, const wchar_t* name, const std::wstring& value) const;
  // The subkey names in the order RegEnumKeyExA gives them.
  static std::vector<std::string> Enumerated();

private:
  bool factoryKeyExisted_ = false;
  std::vector<std::string> saved_;
  bool savedPresent_ = false;
};

// Registry reading and planting.
bool KeyExists(HKEY root, const std::wstring& path);
bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out);
bool ValueExists(HKEY root, const std::wstring& path, const wchar_t* name);
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& path);  // "" for the default value
void CreateKey(HKEY root, const std::wstring& path);
void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value);
void DeleteTree(HKEY root, const std::wstring& path);
void DeleteValue(HKEY root, const std::wstring& path, const wchar_t* name);

// Puts back a shared key that a test's unregistration may remove when it is
// empty (the prefix's "Approved" and "Shell Extensions" are), at the end.
class KeepKey {
public:
  KeepKey(HKEY root, std::wstring path);
  ~KeepKey();

private:
  HKEY root_;
  std::wstring path_;
  bool existed_;
};

// The shared keys that a registration and unregistration touch, as they were
// before a test: the empty ones of the prefix are put back afterwards.
struct SharedKeys {
  KeepKey approved{HKEY_LOCAL_MACHINE, kApprovedKey};
  KeepKey shellExtensions{HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions"};
  bool directory = KeyExists(HKEY_CLASSES_ROOT, L"Directory");
  bool printers = KeyExists(HKEY_CLASSES_ROOT, L"Printers");
};

std::wstring Widen(const std::string& s);

}  // namespace sy
