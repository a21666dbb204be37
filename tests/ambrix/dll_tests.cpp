// The built Ambrix.dll, loaded from a folder of its own and asked through its
// class object the way COM and the dispatcher ask it.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

constexpr CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};
constexpr IID kIidHandler = {0x12114CA6, 0x8045, 0x4390, {0xB0, 0xD4, 0x82, 0x7D, 0x01, 0xC1, 0x0B, 0xC3}};
constexpr GUID kLibidAmbrix = {0x5ABB4964, 0x5FE5, 0x4DA9, {0xAB, 0xA6, 0x56, 0x72, 0xA8, 0xDE, 0x0A, 0xE1}};
// The shell-interfaces library that declares ICopyHookA and ICopyHookW.
constexpr GUID kLibidShell = {0x7D3F2E1A, 0x5C4B, 0x4E8A, {0x9B, 0x61, 0x2A, 0x9C, 0x0F, 0x4D, 0x6E, 0x31}};
constexpr UINT kMove = 1, kCopy = 2, kDelete = 3;

}  // namespace

TEST(Handler, AnswersThroughBothWidths) {
  ts::InterceptorCopy copy("intercept=1\r\n");
  ts::WindowCloser closer;  // an intercepted move would wait for an answer
  ts::RunOnNewThread([&] {
    EXPECT_EQ(copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskA(kCopy, 96, "C:\\a", "C:\\b"), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskW(kDelete, 64, L"C:\\a", nullptr), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskW(2, 0, L"HP LaserJet", nullptr), static_cast<UINT>(IDYES));  // a printer question
    EXPECT_EQ(copy.AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDNO));
    EXPECT_EQ(copy.AskA(kMove, 576, "C:\\a", "C:\\b"), static_cast<UINT>(IDNO));
  });
}

// A protect= list in the built DLL of this width: only what touches its tree
// is asked (and refused here, as nobody answers).
TEST(Handler, AProtectListLimitsTheQuestionsToItsTree) {
  ts::InterceptorCopy copy("intercept=1\r\nprotect=C:\\Guarded\r\n");
  ts::WindowCloser closer;
  ts::RunOnNewThread([&] {
    EXPECT_EQ(copy.AskW(kMove, 576, L"C:\\Other\\x", L"C:\\Archive\\x"), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskW(kMove, 576, L"C:\\Guarded\\x", L"C:\\Archive\\x"), static_cast<UINT>(IDNO));
    EXPECT_EQ(copy.AskA(kMove, 576, "C:\\Elsewhere\\y", "c:\\guarded\\y"), static_cast<UINT>(IDNO));
    EXPECT_EQ(copy.AskW(kMove, 576, L"C:\\Guarded2", L"C:\\Archive\\Guarded2"), static_cast<UINT>(IDYES));
  });
  EXPECT_EQ(closer.closed(), 2);
}

TEST(Handler, InterfacesAndTypeInformation) {
  ts::InterceptorCopy copy("");
  ts::RunOnNewThread([&] {
    auto hook = copy.CreateW();
    ASSERT_TRUE(hook);
    struct Case {
      IID iid;
      bool offered;
    } cases[] = {{IID_IUnknown, true},   {IID_IDispatch, true},      {kIidHandler, true},  {IID_ICopyHookA, true},
                 {IID_ICopyHookW, true}, {IID_IClassFactory, false}, {IID_IPersist, false}};
    for (const auto& c : cases) {
      raii::com_ptr<IUnknown> p;
      EXPECT_EQ(hook->QueryInterface(c.iid, p.put_void()), c.offered ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(static_cast<bool>(p), c.offered);
    }
    raii::com_ptr<IDispatch> dispatch;
    ASSERT_EQ(hook->QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_POINTER);
    raii::com_ptr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidHandler));
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FHIDDEN);
    info->ReleaseTypeAttr(attr);
    ts::ExpectNoDispatchMembers(dispatch.get());
  });
}

TEST(Module, ClassObjectAndUnloadCounting) {
  ts::InterceptorCopy copy("");
  ts::RunOnNewThread([&] {
    EXPECT_EQ(copy.CanUnloadNow(), S_OK);
    raii::com_ptr<IClassFactory> factory;
    EXPECT_EQ(copy.GetClassObject(IID_IClassFactory, IID_IClassFactory, factory.put_void()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(copy.GetClassObject(kClsidHandler, IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(copy.GetClassObject(kClsidHandler, IID_IClassFactory, factory.put_void()), S_OK);
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);  // the class object is held
    raii::com_ptr<IUnknown> unknown;
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IID_IUnknown, unknown.put_void()),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICopyHookW, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, unknown.put_void()), E_NOINTERFACE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);  // the server lock
    raii::com_ptr<IClassFactory> again;
    ASSERT_EQ(copy.GetClassObject(kClsidHandler, IID_IClassFactory, again.put_void()), S_OK);
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    auto hook = copy.CreateW();
    again.reset();
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);  // a live Handler
    hook.reset();
    EXPECT_EQ(copy.CanUnloadNow(), S_OK);
  });
}

TEST(Module, UnloadsWhileStatesOfOtherThreadsLive) {
  // States of threads that are still running are freed when the component is
  // unloaded; a later load starts them afresh.
  for (int round = 0; round < 3; ++round) {
    ts::InterceptorCopy copy("intercept=\r\n");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread parked([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      EXPECT_EQ(copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES));
      SetEvent(asked);
      WaitForSingleObject(go, INFINITE);
      CoUninitialize();
    });
    WaitForSingleObject(asked, INFINITE);
    // The question left its dialog prepared and hidden on the parked thread:
    // a dialog window keeps the module loaded, as COM must be told.
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);
    // The copy is unloaded at the end of this scope, before the thread ends.
    SetEvent(go);
    parked.join();
    CloseHandle(go);
    CloseHandle(asked);
  }
}

// No input may crash the interceptor, hang it, or make it answer anything but
// 6 or 7: settings and language files of every kind of garbage, and paths
// that are too long or not valid UTF-16.
TEST(BadInput, FilesOfGarbage) {
  std::mt19937 random(12345);
  std::string binary(1 << 20, '\0');
  for (auto& c : binary) c = static_cast<char>(random());
  const std::string nuls("intercept=1\0\0\0debug=on\r\n\0\0\0\r\n", 29);
  const std::string hugeLine = "intercept=" + std::string(10 << 20, '1');
  const std::string manyEquals(1 << 20, '=');
  struct Case {
    const char* name;
    const std::string* ini;
    const std::string* language;
    UINT moveAnswer;  // with nobody answering a dialog
  } cases[] = {
      {"binary settings", &binary, nullptr, 0},
      {"binary language", nullptr, &binary, 0},
      {"NUL bytes", &nuls, &nuls, IDNO},
      {"10 MB single line", &hugeLine, &hugeLine, IDNO},
      {"a megabyte of =", &manyEquals, &manyEquals, IDYES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::InterceptorCopy::Files files;
    files.ini = c.ini ? *c.ini : std::string("intercept=1\r\n");
    if (c.language) files.english = *c.language;
    ts::InterceptorCopy copy(files);
    ts::WindowCloser closer;
    ts::RunOnNewThread([&] {
      const UINT move = copy.AskW(kMove, 576, L"C:\\a", L"C:\\b");
      if (c.moveAnswer) EXPECT_EQ(move, c.moveAnswer);
      else EXPECT_TRUE(move == IDYES || move == IDNO) << move;
      const UINT copyAnswer = copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b");
      EXPECT_TRUE(copyAnswer == IDYES || copyAnswer == IDNO) << copyAnswer;
    });
  }
}

TEST(BadInput, LockedAndMissingFiles) {
  {
    // The settings file held exclusively by another writer: not read, defaults apply.
    ts::InterceptorCopy copy("intercept=2\r\n");
    raii::unique_file lock(CreateFileW((copy.folder() + L"\\ambrix.ini").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    ts::RunOnNewThread([&] { EXPECT_EQ(copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES)); });
  }
  {
    // No settings file and no language folder: the message box, then defaults.
    ts::InterceptorCopy::Files files;
    files.writeIni = false;
    files.writeEnglish = false;
    ts::InterceptorCopy copy(files);
    UINT answer = 0;
    std::thread t([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      answer = copy.AskW(kMove, 576, L"C:\\a", L"C:\\b");
      CoUninitialize();
    });
    const std::wstring text = ts::WaitForMessageBoxAndClose(L"Ambrix", 20000);
    t.join();
    EXPECT_NE(text.find(L"Translations\\English.txt"), std::wstring::npos);
    EXPECT_EQ(answer, static_cast<UINT>(IDYES));
  }
}

TEST(BadInput, PathsTooLongOrNotValidUtf16) {
  ts::InterceptorCopy copy("intercept=3\r\n");
  const std::wstring long300(300, L'x');
  const std::wstring lone = std::wstring(L"C:\\") + L'\xDC00' + L"x" + L'\xD800';
  const std::string longAnsi(1000, 'y');
  ts::WindowCloser closer;
  ts::RunOnNewThread([&] {
    for (const std::wstring* p : {&long300, &lone}) {
      EXPECT_EQ(copy.AskW(kCopy, 96, p->c_str(), p->c_str()), static_cast<UINT>(IDYES));
      EXPECT_EQ(copy.AskW(kDelete, 64, p->c_str(), nullptr), static_cast<UINT>(IDNO));
    }
    EXPECT_EQ(copy.AskA(kCopy, 96, longAnsi.c_str(), longAnsi.c_str()), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskA(kCopy, 96, nullptr, nullptr), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.AskW(kCopy, 96, nullptr, L""), static_cast<UINT>(IDYES));
  });
}

TEST(Registration, TypeLibraryRefersToTheShellInterfacesLibrary) {
  ts::InterceptorCopy copy("");
  ASSERT_EQ(copy.Register(), S_OK);
  raii::com_ptr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(copy.dllPath().c_str(), REGKIND_NONE, lib.put()), S_OK);
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
  EXPECT_EQ(libAttr->wMajorVerNum, 1);
  EXPECT_EQ(libAttr->wMinorVerNum, 0);
  EXPECT_EQ(libAttr->lcid, 0x409u);
  const GUID libid = libAttr->guid;
  lib->ReleaseTLibAttr(libAttr);
  // Only _Handler and Handler live here; the copy hook interfaces are references.
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
  raii::com_ptr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kClsidHandler, coclass.put()), S_OK);
  const IID expected[] = {kIidHandler, IID_ICopyHookA, IID_ICopyHookW};
  for (UINT i = 0; i < 3; ++i) {
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    raii::com_ptr<ITypeInfo> impl;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, impl.put()), S_OK) << i;
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(impl->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, expected[i])) << i;
    impl->ReleaseTypeAttr(attr);
    raii::com_ptr<ITypeLib> container;
    UINT index = 0;
    ASSERT_EQ(impl->GetContainingTypeLib(container.put(), &index), S_OK);
    TLIBATTR* containerAttr = nullptr;
    container->GetLibAttr(&containerAttr);
    EXPECT_TRUE(IsEqualGUID(containerAttr->guid, i == 0 ? libid : kLibidShell)) << i;
    container->ReleaseTLibAttr(containerAttr);
  }
  EXPECT_EQ(copy.Unregister(), S_OK);
}

namespace {

// The name and help string of a type description (MEMBERID_NIL) or of the library (index -1).
std::pair<std::wstring, std::wstring> Documentation(ITypeInfo* info) {
  BSTR name = nullptr, doc = nullptr;
  EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  std::pair<std::wstring, std::wstring> out(name ? name : L"", doc ? doc : L"");
  SysFreeString(name);
  SysFreeString(doc);
  return out;
}

// The GUID of the type that impl type 0 of info (or -1: a dual interface's other half) refers to.
GUID ImplementedGuid(ITypeInfo* info, UINT index) {
  GUID guid = GUID_NULL;
  HREFTYPE ref = 0;
  EXPECT_EQ(info->GetRefTypeOfImplType(index, &ref), S_OK);
  raii::com_ptr<ITypeInfo> base;
  EXPECT_EQ(info->GetRefTypeInfo(ref, base.put()), S_OK);
  if (!base) return guid;
  TYPEATTR* attr = nullptr;
  EXPECT_EQ(base->GetTypeAttr(&attr), S_OK);
  if (attr) {
    guid = attr->guid;
    base->ReleaseTypeAttr(attr);
  }
  return guid;
}

}  // namespace

TEST(TypeLibrary, HandlerInterfaceIsDualOverIDispatch) {
  // An automation client reads _Handler from the library embedded in the DLL:
  // both halves of the dual interface derive from IDispatch, whose seven
  // methods are all the dispatch half has.
  ts::InterceptorCopy copy("");
  raii::com_ptr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(copy.dllPath().c_str(), REGKIND_NONE, lib.put()), S_OK);
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Ambrix");
  EXPECT_STREQ(doc, L"Ambrix");
  SysFreeString(name);
  SysFreeString(doc);

  raii::com_ptr<ITypeInfo> dispatch;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidHandler, dispatch.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // Dual, hidden, not extensible; automation-compatible is the interface half's flag.
  const WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE;
  EXPECT_EQ(attr->wTypeFlags & (flags | TYPEFLAG_FDISPATCHABLE), flags | TYPEFLAG_FDISPATCHABLE)
      << std::hex << attr->wTypeFlags;
  EXPECT_EQ(attr->cFuncs, 7) << "IUnknown's three and IDispatch's four";
  EXPECT_EQ(attr->cImplTypes, 1);
  dispatch->ReleaseTypeAttr(attr);
  EXPECT_EQ(Documentation(dispatch.get()),
            std::make_pair(std::wstring(L"_Handler"), std::wstring(L"Ambrix.dll - Shell Copy Hook")));
  EXPECT_TRUE(IsEqualGUID(ImplementedGuid(dispatch.get(), 0), IID_IDispatch));

  HREFTYPE ref = 0;
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  raii::com_ptr<ITypeInfo> vtable;
  ASSERT_EQ(dispatch->GetRefTypeInfo(ref, vtable.put()), S_OK);
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(IsEqualGUID(attr->guid, kIidHandler));
  EXPECT_EQ(attr->wTypeFlags & (flags | TYPEFLAG_FOLEAUTOMATION), flags | TYPEFLAG_FOLEAUTOMATION)
      << std::hex << attr->wTypeFlags;
  EXPECT_EQ(attr->cFuncs, 0) << "no members of its own";
  EXPECT_EQ(attr->cImplTypes, 1);
  vtable->ReleaseTypeAttr(attr);
  EXPECT_TRUE(IsEqualGUID(ImplementedGuid(vtable.get(), 0), IID_IDispatch));

  raii::com_ptr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kClsidHandler, coclass.put()), S_OK);
  EXPECT_EQ(Documentation(coclass.get()),
            std::make_pair(std::wstring(L"Handler"), std::wstring(L"Ambrix.dll - Shell Copy Hook")));
}

namespace {

const std::wstring kClassKey = L"CLSID\\{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";

bool KeyExists(const std::wstring& path) {
  raii::unique_hkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::wstring DefaultValue(const std::wstring& path) {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return L"<none>";
  }
  return text;
}

// The path under which a type library is registered, or "<none>".
std::wstring RegisteredPath(const GUID& libid, LCID lcid) {
  BSTR path = nullptr;
  if (FAILED(QueryPathOfRegTypeLib(libid, 1, 0, lcid, &path))) return L"<none>";
  std::wstring out(path, SysStringLen(path));
  SysFreeString(path);
  while (!out.empty() && out.back() == L'\0') out.pop_back();
  return out;
}

// The prefix's own regsvr32, as a user runs it; its exit code.
DWORD Regsvr32(const std::wstring& arguments) {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(system) + L"\\regsvr32.exe\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "regsvr32 did not start: " << GetLastError();
    return ~0u;
  }
  raii::unique_handle processHandle(process.hProcess), threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = ~0u;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

}  // namespace

TEST(Registration, Regsvr32RegistersTheDllAloneWithBothTypeLibraries) {
  // Ambrix.dll alone in an empty folder: nothing beside it, and nothing of
  // the build on the search path, so the shell interfaces can only come from
  // the library registered out of the DLL itself.
  ts::TempDir dir;
  const std::wstring dll = dir / L"Ambrix.dll";
  ASSERT_TRUE(CopyFileW(AMBRIX_DLL_PATH, dll.c_str(), FALSE));
  ASSERT_EQ(Regsvr32(L"/s \"" + dll + L"\""), 0u);
  EXPECT_EQ(DefaultValue(kClassKey + L"\\InprocServer32"), dll);
  EXPECT_EQ(RegisteredPath(kLibidAmbrix, 0x409), dll);
  EXPECT_EQ(RegisteredPath(kLibidShell, LOCALE_NEUTRAL), dll + L"\\2");
  {
    raii::com_ptr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(kLibidAmbrix, 1, 0, 0x409, lib.put()), S_OK);
    raii::com_ptr<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kClsidHandler, coclass.put()), S_OK);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(2, &ref), S_OK);
    raii::com_ptr<ITypeInfo> hookW;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, hookW.put()), S_OK) << "the reference to ICopyHookW resolves";
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(hookW->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_ICopyHookW));
    EXPECT_EQ(attr->cFuncs, 1) << "CopyCallback";
    hookW->ReleaseTypeAttr(attr);
    raii::com_ptr<ITypeLib> container;
    UINT index = 0;
    ASSERT_EQ(hookW->GetContainingTypeLib(container.put(), &index), S_OK);
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(container->GetLibAttr(&libAttr), S_OK);
    EXPECT_TRUE(IsEqualGUID(libAttr->guid, kLibidShell));
    container->ReleaseTLibAttr(libAttr);
  }

  ASSERT_EQ(Regsvr32(L"/s /u \"" + dll + L"\""), 0u);
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_FALSE(KeyExists(L"Ambrix.Handler"));
  EXPECT_EQ(RegisteredPath(kLibidAmbrix, 0x409), L"<none>");
  EXPECT_EQ(RegisteredPath(kLibidShell, LOCALE_NEUTRAL), L"<none>");
  EXPECT_FALSE(KeyExists(L"TypeLib\\{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}"));
  EXPECT_FALSE(KeyExists(L"TypeLib\\{7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}"));
  EXPECT_FALSE(KeyExists(L"Interface\\{12114CA6-8045-4390-B0D4-827D01C10BC3}"));
  EXPECT_EQ(Regsvr32(L"/s /u \"" + dll + L"\""), 0u) << "removing what is gone is success";
}

namespace {

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
  reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
  return TRUE;
}

// Puts bytes that are no type library in place of the DLL's "TYPELIB" resource id.
void SpoilTypeLibrary(const std::wstring& dll, WORD id) {
  std::vector<WORD> languages;
  {
    raii::unique_library image(LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(image);
    EnumResourceLanguagesW(image.get(), L"TYPELIB", MAKEINTRESOURCEW(id), &CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
  }
  ASSERT_FALSE(languages.empty());
  HANDLE update = BeginUpdateResourceW(dll.c_str(), FALSE);
  ASSERT_TRUE(update);
  char junk[] = "not a type library";
  for (WORD language : languages) {
    ASSERT_TRUE(UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(id), language, junk, sizeof junk));
  }
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
}

}  // namespace

TEST(Registration, ATypeLibraryThatCannotBeRegisteredTakesBackEverything) {
  // The script's keys are written first, then the shell-interfaces library
  // (resource 2), then ours (1): a failure at either library leaves nothing.
  for (WORD spoilt : {2, 1}) {
    SCOPED_TRACE(spoilt);
    ts::TempDir dir;
    const std::wstring dll = dir / L"Ambrix.dll";
    ASSERT_TRUE(CopyFileW(AMBRIX_DLL_PATH, dll.c_str(), FALSE));
    SpoilTypeLibrary(dll, spoilt);
    raii::unique_library module(LoadLibraryW(dll.c_str()));
    ASSERT_TRUE(module);
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Fn>(GetProcAddress(module.get(), "DllRegisterServer"));
    ASSERT_TRUE(reg);
    const HRESULT hr = reg();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(L"Ambrix.Handler"));
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_EQ(RegisteredPath(kLibidAmbrix, 0x409), L"<none>");
    EXPECT_EQ(RegisteredPath(kLibidShell, LOCALE_NEUTRAL), L"<none>");
  }
}

// The events' message table, read back as the event viewer reads it: every
// event the component reports has its text, with the five insertion strings
// where they belong.
TEST(Events, EveryEventHasItsTextInTheMessageTable) {
  raii::unique_library dll(LoadLibraryExW(AMBRIX_DLL_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(dll);
  const wchar_t* const strings[] = {L"Move (refused: cancelled)",
                                    L"[Z:=\\\\srv\\share] Z:\\\u041f\u0430\u043f\u043a\u0430", L"D:\\\u6587\u4ef6",
                                    L"DOMAIN\\ann", L"explorer.exe"};
  const std::wstring expected = std::wstring(strings[0]) + L": " + strings[1] + L" ---> " + strings[2] +
                                L"\r\nUser: " + strings[3] + L"\r\nProgram: " + strings[4] + L"\r\n";
  DWORD_PTR arguments[5];
  for (int i = 0; i < 5; ++i) arguments[i] = reinterpret_cast<DWORD_PTR>(strings[i]);
  // Informational 100, the operation that goes ahead; warning 101, a refusal.
  for (const DWORD id : {0x40000064u, 0x80000065u}) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       dll.get(), id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text),
                       0, reinterpret_cast<va_list*>(arguments));
    ASSERT_GT(n, 0u) << std::hex << id;
    EXPECT_EQ(std::wstring(text, n), expected) << std::hex << id;
    LocalFree(text);
  }
}
