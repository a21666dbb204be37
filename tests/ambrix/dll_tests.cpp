// The built Ambrix.dll, loaded from a folder of its own and asked through its
// class object the way COM and the dispatcher ask it.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "test_support.h"

namespace {

constexpr CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};
constexpr IID kIidHandler = {0x12114CA6, 0x8045, 0x4390, {0xB0, 0xD4, 0x82, 0x7D, 0x01, 0xC1, 0x0B, 0xC3}};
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

TEST(Handler, InterfacesAndTypeInformation) {
  ts::InterceptorCopy copy("");
  ts::RunOnNewThread([&] {
    auto hook = copy.CreateW();
    ASSERT_TRUE(hook);
    struct Case {
      IID iid;
      bool offered;
    } cases[] = {{IID_IUnknown, true},  {IID_IDispatch, true},    {kIidHandler, true},
                 {IID_ICopyHookA, true}, {IID_ICopyHookW, true}, {IID_IClassFactory, false},
                 {IID_IPersist, false}};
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
  });
}

TEST(Module, ClassObjectAndUnloadCounting) {
  ts::InterceptorCopy copy("");
  ts::RunOnNewThread([&] {
    EXPECT_EQ(copy.CanUnloadNow(), S_OK);
    raii::com_ptr<IClassFactory> factory;
    EXPECT_EQ(copy.GetClassObject(IID_IClassFactory, IID_IClassFactory, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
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
    // {7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}: the shell-interfaces library.
    const GUID shellLib = {0x7D3F2E1A, 0x5C4B, 0x4E8A, {0x9B, 0x61, 0x2A, 0x9C, 0x0F, 0x4D, 0x6E, 0x31}};
    EXPECT_TRUE(IsEqualGUID(containerAttr->guid, i == 0 ? libid : shellLib)) << i;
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
  EXPECT_EQ(Documentation(dispatch.get()), std::make_pair(std::wstring(L"_Handler"),
                                                          std::wstring(L"Ambrix.dll - Shell Copy Hook")));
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
  EXPECT_EQ(Documentation(coclass.get()), std::make_pair(std::wstring(L"Handler"),
                                                         std::wstring(L"Ambrix.dll - Shell Copy Hook")));
}
