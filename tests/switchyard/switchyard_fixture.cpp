/*
 * Runs a copy of Switchyard.dll inside the test process and arranges the registry around it.
 * Installing a copy means copying the file, optionally replacing its script resource, loading it,
 * and optionally redirecting its ole32 imports to observers; after that its exports are looked up
 * by name and called. The observers share one process-wide record, which every new copy resets, so
 * two copies alive together are not counted apart. The handler DLLs are driven through exports in
 * the same way. Registry fixtures plant in their constructors and clean up in their destructors,
 * so their order of declaration in a test matters.
 */
#include "switchyard_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sy {

namespace {

// ---- the copy's ole32 imports, observed ----

ComCalls g_calls;
using ClsidFromStringFn = HRESULT(WINAPI*)(LPCOLESTR, LPCLSID);
using InitializeFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using UninitializeFn = void(WINAPI*)();
using CreateFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

// The call below goes through the test program's own import, which PatchImport leaves alone when
// it patches the copy. The observer therefore reaches the real function and does not call itself.
HRESULT WINAPI ObservedClsidFromString(LPCOLESTR text, LPCLSID out) {
  InterlockedIncrement(&g_calls.clsidFromString);
  return CLSIDFromString(text, out);
}
// The result is kept beside the count because S_OK, S_FALSE and RPC_E_CHANGED_MODE mean different
// things for the apartment. The next call overwrites it.
HRESULT WINAPI ObservedInitialize(LPVOID reserved, DWORD model) {
  const HRESULT hr = CoInitializeEx(reserved, model);
  g_calls.lastInitialize = hr;
  InterlockedIncrement(&g_calls.initialize);
  return hr;
}
void WINAPI ObservedUninitialize() {
  InterlockedIncrement(&g_calls.uninitialize);
  CoUninitialize();
}
HRESULT WINAPI ObservedCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
  const HRESULT hr = CoCreateInstance(clsid, outer, context, iid, out);
  g_calls.lastCreate = hr;
  InterlockedIncrement(&g_calls.createInstance);
  return hr;
}

// Returns null when the module has no such export, which callers test before calling. The cast is
// unchecked, so Fn must match the export's real signature and calling convention.
template <typename Fn>
Fn Export(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(m, name));
}

std::wstring Key(const std::string& name) { return std::wstring(kHandlerListKey) + L"\\" + Widen(name); }

}  // namespace

bool PatchImport(HMODULE module, const char* dll, const char* name, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  // In a loaded image the addresses in the PE headers are offsets from the module handle, so each
  // one is added to base before use.
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return false;
  // The descriptor array has no count; an entry with a zero Name ends it. DLL names are compared
  // without case, function names further down with it.
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    // The loader overwrites the FirstThunk table with function addresses. The names survive in the
    // OriginalFirstThunk table, which is why two tables are read.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    // The two tables run in parallel: entry i of names describes the function whose address is in
    // entry i of slots. Both pointers must advance together.
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries a number where the others carry the offset of a name, so
      // following it as an offset would read a wrong address.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      // The page with the import addresses may be read-only after loading. It is made writable for
      // this one store and then gets its old protection back.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
      slots->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
      // VirtualProtect fails without a place for the previous protection, so old serves as both
      // input and output.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return true;
    }
  }
  // Functions that the module loads with delay or fetches through GetProcAddress end up here too,
  // as they have no slot in this table.
  return false;
}

ComCalls ObservedComCalls() { return g_calls; }
// Both last results go back to E_FAIL, so that value together with a count of zero means that no
// call was made.
void ResetComCalls() { g_calls = ComCalls{}; }

// Each char becomes one wchar_t without any code page, which is right for ASCII such as CLSID
// texts but not for other characters.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// ---- SwitchyardCopy ----

SwitchyardCopy::SwitchyardCopy(bool observeCom) { Install(observeCom, nullptr); }
SwitchyardCopy::SwitchyardCopy(const std::string& registrarScript) { Install(false, &registrarScript); }

// The work is done outside the constructors because gtest's ASSERT macros return from the
// function, which a constructor does not allow.
void SwitchyardCopy::Install(bool observeCom, const std::string* registrarScript) {
  ResetComCalls();
  if (!CopyFileW(SWITCHYARD_DLL_PATH, dllPath().c_str(), FALSE)) {
    ADD_FAILURE() << "Switchyard.dll not built?";
    return;
  }
  // The resource has to be replaced before LoadLibrary, since Windows does not let a file be
  // rewritten while it is mapped as a loaded image.
  if (registrarScript) {
    HANDLE update = BeginUpdateResourceW(dllPath().c_str(), FALSE);
    ASSERT_TRUE(update);
    // An existing resource is replaced only if type, name and language all match; another language
    // would add a second entry beside it. The text is stored without a terminating zero.
    ASSERT_TRUE(
        UpdateResourceW(update, L"REGISTRY", MAKEINTRESOURCEW(101), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                        const_cast<char*>(registrarScript->data()), static_cast<DWORD>(registrarScript->size())));
    // FALSE writes the change to the file; TRUE would discard it.
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  }
  module_.reset(LoadLibraryW(dllPath().c_str()));
  if (!module_) {
    ADD_FAILURE() << "LoadLibrary failed: " << GetLastError();
    return;
  }
  // Patching follows loading, so calls made while the DLL loads are not counted. The chain stops
  // at the first import that is not found and leaves the later ones unpatched.
  if (observeCom) {
    const bool ok =
        PatchImport(module(), "ole32.dll", "CLSIDFromString", reinterpret_cast<void*>(&ObservedClsidFromString)) &&
        PatchImport(module(), "ole32.dll", "CoInitializeEx", reinterpret_cast<void*>(&ObservedInitialize)) &&
        PatchImport(module(), "ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&ObservedUninitialize)) &&
        PatchImport(module(), "ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&ObservedCreate));
    EXPECT_TRUE(ok) << "the copy does not import its COM calls from ole32.dll by name";
  }
}

// Unloads the DLL while dir_ still exists, because the file of a loaded DLL cannot be deleted.
// Interface pointers from the copy must be released earlier, or their Release would run in
// unmapped code.
SwitchyardCopy::~SwitchyardCopy() { module_.reset(); }

HRESULT SwitchyardCopy::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(module(), "DllGetClassObject");
  return fn ? fn(clsid, iid, out) : E_FAIL;
}
HRESULT SwitchyardCopy::CanUnloadNow() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module(), "DllCanUnloadNow");
  return fn ? fn() : E_FAIL;
}
HRESULT SwitchyardCopy::Register() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module(), "DllRegisterServer");
  return fn ? fn() : E_FAIL;
}
HRESULT SwitchyardCopy::Unregister() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module(), "DllUnregisterServer");
  return fn ? fn() : E_FAIL;
}
// On failure the test is marked failed and the pointer stays empty, which Create checks before it
// uses the class object.
raii::com_ptr<IClassFactory> SwitchyardCopy::ClassObject() const {
  raii::com_ptr<IClassFactory> f;
  EXPECT_EQ(GetClassObject(kClsidFactory, IID_IClassFactory, f.put_void()), S_OK);
  return f;
}

// ---- TestHandler ----

TestHandler::TestHandler(char letter) {
  switch (letter) {
    case 'A':
      path_ = HANDLER_A_PATH;
      break;
    case 'B':
      path_ = HANDLER_B_PATH;
      break;
    // 'W' and any other letter select this handler.
    default:
      path_ = HANDLER_W_PATH;
      break;
  }
  module_.reset(LoadLibraryW(path_.c_str()));
  if (!module_) {
    ADD_FAILURE() << "cannot load " << ts::Narrow(path_);
    return;
  }
  reset_ = Export<sytest::ResetFn>(module_.get(), "TestHandlerReset");
  calls_ = Export<sytest::CallsFn>(module_.get(), "TestHandlerCalls");
  created_ = Export<sytest::CountFn>(module_.get(), "TestHandlerCreated");
  live_ = Export<sytest::CountFn>(module_.get(), "TestHandlerLive");
  askAgain_ = Export<sytest::AskAgainFn>(module_.get(), "TestHandlerAskAgain");
  createAndAsk_ = Export<sytest::CreateAndAskFn>(module_.get(), "TestHandlerCreateAndAsk");
  EXPECT_TRUE(reset_ && calls_ && created_ && live_ && askAgain_ && createAndAsk_);
  // A DLL that is still loaded from earlier use keeps its state, so each new TestHandler starts
  // with a reset and the answer IDYES.
  Reset(IDYES);
}

void TestHandler::Reset(UINT answer) const {
  if (reset_) reset_(answer);
}
std::vector<sytest::HandlerCall> TestHandler::Calls() const {
  std::vector<sytest::HandlerCall> out(sytest::kMaxCalls);
  // The buffer is allocated at full size first and cut afterwards. The reported number can exceed
  // kMaxCalls, hence the limit in the resize below.
  const LONG n = calls_ ? calls_(out.data(), sytest::kMaxCalls) : 0;
  out.resize(static_cast<size_t>(n < sytest::kMaxCalls ? n : sytest::kMaxCalls));
  return out;
}
// Asks for the number alone, without a buffer. The -1 stands for a missing export and cannot be
// taken for "no calls".
LONG TestHandler::CallCount() const { return calls_ ? calls_(nullptr, 0) : -1; }
void TestHandler::AskAgain(sytest::AskAgain* request) const {
  if (askAgain_) askAgain_(request);
}
void TestHandler::CreateAndAsk(const CLSID& clsid, LONG times) const {
  if (createAndAsk_) createAndAsk_(&clsid, times);
}
LONG TestHandler::Created() const { return created_ ? created_() : -1; }
LONG TestHandler::Live() const { return live_ ? live_() : -1; }

// ---- ClassRegistration ----

ClassRegistration::ClassRegistration(const std::string& clsid, const std::wstring& dll, const wchar_t* threadingModel)
    : key_(L"CLSID\\" + Widen(clsid)) {
  // Clears the whole class key, including a ClassRedirect on the same CLSID. A test that wants
  // both has to create the registration first.
  DeleteTree(HKEY_CLASSES_ROOT, key_);
  SetString(HKEY_CLASSES_ROOT, key_ + L"\\InprocServer32", nullptr, dll);
  SetString(HKEY_CLASSES_ROOT, key_ + L"\\InprocServer32", L"ThreadingModel", threadingModel);
}
ClassRegistration::~ClassRegistration() { DeleteTree(HKEY_CLASSES_ROOT, key_); }

UINT AskMove(IUnknown* dispatcher, char width) {
  char srcA[] = "C:\\from", destA[] = "C:\\to";
  wchar_t srcW[] = L"C:\\from", destW[] = L"C:\\to";
  // The flags add up as 0x40 + 0x200 = 0x240.
  constexpr UINT kMove = 1, kFlags = 0x240;  // FO_MOVE; FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
  const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
  if (width == 'A') {
    raii::com_ptr<ICopyHookA> hook;
    // The answers of a copy hook, IDYES, IDNO and IDCANCEL, are all nonzero, so 0 is free to mean
    // that the interface is not there.
    if (FAILED(dispatcher->QueryInterface(IID_ICopyHookA, hook.put_void()))) return 0;
    return hook->CopyCallback(nullptr, kMove, kFlags, srcA, dir, destA, dir);
  }
  raii::com_ptr<ICopyHookW> hook;
  if (FAILED(dispatcher->QueryInterface(IID_ICopyHookW, hook.put_void()))) return 0;
  return hook->CopyCallback(nullptr, kMove, kFlags, srcW, dir, destW, dir);
}

ClassRedirect::ClassRedirect(const std::string& clsid, const wchar_t* subkey, const std::wstring& target)
    : key_(L"CLSID\\" + Widen(clsid)) {
  // Unlike ClassRegistration, this adds to the key without clearing it, so a redirect can be laid
  // over a registered class.
  SetString(HKEY_CLASSES_ROOT, key_ + L"\\" + subkey, nullptr, target);
}
ClassRedirect::~ClassRedirect() { DeleteTree(HKEY_CLASSES_ROOT, key_); }

// ---- HandlerList ----

HandlerList::HandlerList(const std::vector<std::string>& names, bool present) {
  // Has to be read before the list is created, because creating the list key also creates its
  // parent.
  factoryKeyExisted_ = KeyExists(HKEY_CLASSES_ROOT, L"Switchyard.Factory");
  savedPresent_ = KeyExists(HKEY_CLASSES_ROOT, kHandlerListKey);
  if (savedPresent_) saved_ = Enumerated();
  DeleteTree(HKEY_CLASSES_ROOT, kHandlerListKey);
  if (present) CreateKey(HKEY_CLASSES_ROOT, kHandlerListKey);
  // Adding a name creates the list key if needed, so kMissing gives a missing list only together
  // with an empty vector.
  for (const auto& n : names) Add(n);
}

HandlerList::~HandlerList() {
  DeleteTree(HKEY_CLASSES_ROOT, kHandlerListKey);
  if (savedPresent_) {
    CreateKey(HKEY_CLASSES_ROOT, kHandlerListKey);
    for (const auto& n : saved_) Add(n);
  }
  // A key made for the list goes with it; what an unregistration left of it
  // while the list was there (its default value) goes too.
  if (!factoryKeyExisted_ && SubkeyNames(HKEY_CLASSES_ROOT, L"Switchyard.Factory").empty()) {
    // Reached only when no subkeys are left. A factory key that is still registered has CLSID and
    // CurVer under it and stays.
    DeleteTree(HKEY_CLASSES_ROOT, L"Switchyard.Factory");
  }
}

void HandlerList::Add(const std::string& name) const { Add(Widen(name)); }
// Takes names that the narrow overload cannot express, since Widen does not decode characters
// beyond ASCII.
void HandlerList::Add(const std::wstring& name) const {
  CreateKey(HKEY_CLASSES_ROOT, std::wstring(kHandlerListKey) + L"\\" + name);
}

void HandlerList::SetValue(const std::string& subkey, const wchar_t* name, const std::wstring& value) const {
  SetString(HKEY_CLASSES_ROOT, subkey.empty() ? std::wstring(kHandlerListKey) : Key(subkey), name, value);
}

std::vector<std::string> HandlerList::Enumerated() {
  std::vector<std::string> names;
  raii::unique_hkey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Switchyard.Factory\\SwitchyardHandlers", 0, KEY_READ, key.put()) !=
      ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    char name[MAX_PATH];
    // The length is input and output: capacity going in, characters without the terminator coming
    // out. It must be set again for each key.
    DWORD length = MAX_PATH;
    if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

// ---- registry helpers ----

bool KeyExists(HKEY root, const std::wstring& path) {
  raii::unique_hkey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out) {
  raii::unique_hkey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // The first query fetches type and size only. When the value is missing or not a REG_SZ, out
  // keeps its earlier content.
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return false;
  // The extra character keeps the buffer non-empty even for a size of 0. "Both" stored with its
  // terminator is 10 bytes: the buffer gets 6 characters, is cut to 5, and loses the final zero to
  // become 4.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &size) != ERROR_SUCCESS)
    return false;
  buffer.resize(size / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  out = buffer;
  return true;
}

bool ValueExists(HKEY root, const std::wstring& path, const wchar_t* name) {
  raii::unique_hkey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  // Passes no buffers, so a value of any type counts, unlike in ReadString.
  return RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> names;
  raii::unique_hkey key;
  // A missing key gives an empty list, the same as a key without subkeys.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    // Key names are limited to 255 characters, which leaves room for the terminator.
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> names;
  raii::unique_hkey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    // Value names can have up to 16383 characters, far more than key names, plus the terminator.
    wchar_t name[16384];
    DWORD length = 16384;
    if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

void CreateKey(HKEY root, const std::wstring& path) {
  raii::unique_hkey key;
  // Opens the key if it exists and creates missing parents on the way. A failed ASSERT ends this
  // helper, not the test that called it.
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr), ERROR_SUCCESS)
      << ts::Narrow(path);
}

void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  raii::unique_hkey key;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr), ERROR_SUCCESS)
      << ts::Narrow(path);
  // The size is in bytes and includes the terminator: "x" is stored as (1 + 1) * 2 = 4 bytes.
  ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Removes the key itself along with everything below it. The result is ignored, so a key that is
// already gone is no error.
void DeleteTree(HKEY root, const std::wstring& path) { RegDeleteTreeW(root, path.c_str()); }

void DeleteValue(HKEY root, const std::wstring& path, const wchar_t* name) {
  raii::unique_hkey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
    RegDeleteValueW(key.get(), name);
}

// existed_ is computed from root_ and path_, so it must stay declared after them in the class;
// members are initialized in declaration order.
KeepKey::KeepKey(HKEY root, std::wstring path)
    : root_(root), path_(std::move(path)), existed_(KeyExists(root_, path_)) {}
KeepKey::~KeepKey() {
  // Puts back the bare key without values, and leaves it alone if it is still there.
  if (existed_ && !KeyExists(root_, path_)) CreateKey(root_, path_);
}

}  // namespace sy
