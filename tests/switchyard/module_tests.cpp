// The COM module of a copy of Switchyard.dll: exports, lock count, class
// object, the Factory's interfaces, and the resources it carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "switchyard_fixture.h"

using sy::kClsidFactory;
using sy::kIidFactory;
using sy::kLibid;

namespace {

// An outer object for aggregation that counts what reaches it.
class Outer final : public IUnknown {
public:
  // Plays the controlling object of COM aggregation: it answers IUnknown with itself and passes
  // other interfaces to the inner object. Each call is counted, even one with a null out-pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Without an inner object the answer is E_NOINTERFACE, and the out-pointer has already been
    // set to null.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing, because the tests keep this object on the stack. The initial 1
  // stands for the test's own hold, so refs minus 1 is what others hold.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  LONG refs = 1;
  int queries = 0;
  IUnknown* inner = nullptr;  // held by the test, not counted here
};

}  // namespace

// Tries the things that keep the module loaded one after another: a reference to the class object,
// a live Factory, and server locks. Each is undone before the next, so a count left over shows at
// the step that caused it.
TEST(Module, CanUnloadNowFollowsObjectsLocksAndOutsideReferences) {
  sy::HandlerList list({});  // a known, empty handler list
  sy::SwitchyardCopy copy;
  EXPECT_EQ(copy.CanUnloadNow(), S_OK);

  raii::com_ptr<IClassFactory> factory;
  ASSERT_EQ(copy.GetClassObject(kClsidFactory, IID_IClassFactory, factory.put_void()), S_OK);
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "a client holds the class object";
  {
    raii::com_ptr<IUnknown> second;
    ASSERT_EQ(copy.GetClassObject(kClsidFactory, IID_IUnknown, second.put_void()), S_OK);
    EXPECT_EQ(static_cast<void*>(second.get()), static_cast<void*>(factory.get())) << "one cached class object";
  }
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "obtained and released: the count is where it was";

  factory = copy.ClassObject();
  raii::com_ptr<ICopyHookW> hook;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICopyHookW, hook.put_void()), S_OK);
  // The class object is let go before the check, so that the Factory alone accounts for S_FALSE.
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "a live Factory";
  raii::com_ptr<IUnknown> other;
  // A second reference through another interface, so that releasing hook below is not the last
  // release.
  ASSERT_EQ(hook->QueryInterface(IID_IUnknown, other.put_void()), S_OK);
  hook.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "still referenced";
  other.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "after the Factory's last release";

  factory = copy.ClassObject();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // Dropped before each check, as a held class object would also give S_FALSE. The lock count
  // alone then decides: 2 and 1 keep the module, 0 lets it go.
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "locked twice";
  factory = copy.ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "locked once";
  factory = copy.ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_OK);
}

TEST(Module, GetClassObjectKnowsOnlyTheFactoryClass) {
  sy::SwitchyardCopy copy;
  raii::com_ptr<IUnknown> p;
  // The library and interface ids belong to the same component but name no class, so they must be
  // refused like a null GUID.
  for (const GUID* other : {&kLibid, &kIidFactory, &IID_IClassFactory, &GUID_NULL}) {
    EXPECT_EQ(copy.GetClassObject(*other, IID_IClassFactory, p.put_void()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(p);
  }
  EXPECT_EQ(copy.GetClassObject(kClsidFactory, IID_IClassFactory, nullptr), E_POINTER);
  // The class object answers IUnknown and IClassFactory only.
  EXPECT_EQ(copy.GetClassObject(kClsidFactory, IID_ICopyHookA, p.put_void()), E_NOINTERFACE);
  EXPECT_FALSE(p);
  // IClassFactory2 derives from IClassFactory, yet support for the base must not be taken as
  // support for the derived interface.
  EXPECT_EQ(copy.GetClassObject(kClsidFactory, IID_IClassFactory2, p.put_void()), E_NOINTERFACE);
  // The refused requests above must leave no reference behind.
  EXPECT_EQ(copy.CanUnloadNow(), S_OK);
  ASSERT_EQ(copy.GetClassObject(kClsidFactory, IID_IUnknown, p.put_void()), S_OK);
  raii::com_ptr<IClassFactory> f;
  EXPECT_EQ(p->QueryInterface(IID_IClassFactory, f.put_void()), S_OK);
  raii::com_ptr<IUnknown> none;
  // COM asks for IMarshal when it marshals an object; a refusal makes it use standard marshalling.
  EXPECT_EQ(p->QueryInterface(IID_IMarshal, none.put_void()), E_NOINTERFACE);
  EXPECT_FALSE(none);
  EXPECT_EQ(p->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Module, CreateInstanceErrors) {
  sy::HandlerList list({});
  sy::SwitchyardCopy copy;
  auto factory = copy.ClassObject();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICopyHookA, nullptr), E_POINTER);
  Outer outer;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_ICopyHookA, nullptr), E_POINTER)
      << "the out-pointer is checked first";

  // A value that is not null, so the check after the call shows that CreateInstance itself cleared
  // the pointer. It is set again before each call for the same reason.
  void* out = reinterpret_cast<void*>(1);
  // Under COM's rules an aggregated object may be requested only as IUnknown, since the outer
  // object needs the inner one's own IUnknown. An interface that the Factory does support is
  // refused too.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_ICopyHookA, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Still 1 reference and no query: the refusals came without a call on the outer object that left
  // a trace.
  EXPECT_EQ(outer.refs, 1);
  EXPECT_EQ(outer.queries, 0);
  factory.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "a refused Factory is gone again";
}

TEST(Module, AggregatedFactoryHasAnInnerUnknownAndDelegatesTheRest) {
  sy::HandlerList list({});
  sy::SwitchyardCopy copy;
  auto factory = copy.ClassObject();
  Outer outer;
  raii::com_ptr<IUnknown> inner;
  // The request is for IUnknown, the only one allowed with an outer object. The pointer received
  // is the inner IUnknown, whose count is separate from outer.refs.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
  factory.reset();
  // A plain pointer without AddRef; the com_ptr named inner owns the reference. It must be set
  // before a query is forwarded, or Outer answers E_NOINTERFACE.
  outer.inner = inner.get();
  EXPECT_EQ(outer.refs, 1) << "making the inner object does not reference the outer one";
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "an aggregated Factory is a live Factory";

  // The inner IUnknown answers IUnknown with itself, on its own count.
  raii::com_ptr<IUnknown> again;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, again.put_void()), S_OK);
  EXPECT_EQ(again.get(), inner.get());
  again.reset();
  EXPECT_EQ(outer.refs, 1);

  // Its other interfaces come from the Factory, counted on the outer object.
  raii::com_ptr<ICopyHookA> hookA;
  // The query goes to the inner object, but the reference is taken on the outer one: 1 for the
  // test plus 1 for hookA makes 2.
  ASSERT_EQ(inner->QueryInterface(IID_ICopyHookA, hookA.put_void()), S_OK);
  EXPECT_EQ(outer.refs, 2);
  raii::com_ptr<IDispatch> dispatch;
  // IFactory is a dual interface derived from IDispatch, so an IDispatch pointer can hold it.
  ASSERT_EQ(inner->QueryInterface(kIidFactory, dispatch.put_void()), S_OK);
  EXPECT_EQ(outer.refs, 3);
  EXPECT_EQ(inner->QueryInterface(IID_IPersist, again.put_void()), E_NOINTERFACE);

  // IUnknown calls on the Factory's interfaces go to the outer object.
  const int queries = outer.queries;
  raii::com_ptr<IUnknown> identity;
  // COM identity: asking any interface of the aggregate for IUnknown must give the outer object's
  // pointer. The query count going up by exactly one shows that the call went through Outer.
  ASSERT_EQ(hookA->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.queries, queries + 1);
  identity.reset();
  raii::com_ptr<ICopyHookW> hookW;
  ASSERT_EQ(dispatch->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);  // outer -> inner
  // The test's 1 plus hookA, dispatch and hookW. The failed IPersist query and the released
  // identity added nothing.
  EXPECT_EQ(outer.refs, 4);
  // No handlers are listed, so the answer is IDYES; the call also shows that the hook works inside
  // an aggregate.
  EXPECT_EQ(hookW->CopyCallback(nullptr, 1, 0, L"C:\\a", 0, L"C:\\b", 0), static_cast<UINT>(IDYES));
  hookA.reset();
  dispatch.reset();
  hookW.reset();
  // The three releases went to the outer object, 4 down to 1. The inner object is still held by
  // its own count, so the module must stay.
  EXPECT_EQ(outer.refs, 1);
  EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);

  // Cleared before the release, so that Outer does not keep a pointer to an object that is gone.
  outer.inner = nullptr;
  inner.reset();  // the outer object lets go of its inner object
  EXPECT_EQ(copy.CanUnloadNow(), S_OK);
}

TEST(Factory, AnswersItsInterfacesOnly) {
  sy::HandlerList list({});
  sy::SwitchyardCopy copy;
  auto unknown = copy.Create<IUnknown>(IID_IUnknown);
  ASSERT_TRUE(unknown);
  // Each holds the pointer for the interface that was asked for, only typed as IUnknown, which
  // every COM interface begins with. That lets the raw addresses be compared below.
  raii::com_ptr<IUnknown> asDispatch, asFactory, asA, asW;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, asDispatch.put_void()), S_OK);
  ASSERT_EQ(unknown->QueryInterface(kIidFactory, asFactory.put_void()), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_ICopyHookA, asA.put_void()), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_ICopyHookW, asW.put_void()), S_OK);
  // IUnknown, IDispatch and IFactory are one pointer; the copy hooks have their own.
  EXPECT_EQ(asDispatch.get(), unknown.get());
  EXPECT_EQ(asFactory.get(), unknown.get());
  EXPECT_NE(asA.get(), unknown.get());
  EXPECT_NE(asW.get(), unknown.get());
  EXPECT_NE(asA.get(), asW.get());
  raii::com_ptr<IUnknown> back;
  // The way back from a copy hook pointer, which has its own address, must end at the one IUnknown
  // that identifies the object.
  ASSERT_EQ(asW->QueryInterface(IID_IUnknown, back.put_void()), S_OK);
  EXPECT_EQ(back.get(), unknown.get());
  for (const IID* refused :
       {&IID_IClassFactory, &IID_IPersist, &IID_IMarshal, &IID_IShellExtInit, &IID_IProvideClassInfo}) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(*refused, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  // The plain count: every AddRef and Release moves it by one.
  const ULONG n = unknown->AddRef();
  // Compared with n and not with a fixed number, because the pointers above already hold
  // references. The two calls to Release undo both calls to AddRef.
  EXPECT_EQ(unknown->AddRef(), n + 1);
  EXPECT_EQ(unknown->Release(), n);
  EXPECT_EQ(unknown->Release(), n - 1);
}

TEST(Factory, DispatchIsServedFromTheTypeLibrary) {
  sy::SharedKeys shared;
  sy::HandlerList list({});
  sy::SwitchyardCopy copy;
  ASSERT_EQ(copy.Register(), S_OK);  // the registered library is what serves it
  {
    // The inner scope releases the dispatch pointer and the type info before Unregister is called.
    auto dispatch = copy.Create<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(dispatch);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    // IDispatch reports 1 when type information is available and 0 when it is not.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_POINTER);
    raii::com_ptr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidFactory));
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_EQ(attr->cVars, 0);
    // The type info owns the attribute block, so it must go back through the same object, and
    // before that object is released.
    info->ReleaseTypeAttr(attr);
    BSTR name = nullptr;
    // Null is passed for the parts not wanted. The returned BSTR belongs to the caller.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"IFactory");
    SysFreeString(name);

    ts::ExpectNoDispatchMembers(dispatch.get());
  }
  EXPECT_EQ(copy.Unregister(), S_OK);
}

TEST(Module, ExportsByNameInOrderWithOrdinalsOneToFour) {
  sy::SwitchyardCopy copy(false);
  // A loaded module's handle is the address of its image, so the relative addresses in its headers
  // become pointers by adding base.
  auto* base = reinterpret_cast<BYTE*>(copy.module());
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exp = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  // These are assertions that stop the test, because the loop below reads four entries of each
  // table.
  ASSERT_EQ(exp->NumberOfNames, 4u);
  ASSERT_EQ(exp->NumberOfFunctions, 4u);
  EXPECT_EQ(exp->Base, 1u);
  // In alphabetical order, which the export name table must keep because lookup by name relies on
  // it.
  const char* expected[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
  auto* names = reinterpret_cast<DWORD*>(base + exp->AddressOfNames);
  auto* ordinals = reinterpret_cast<WORD*>(base + exp->AddressOfNameOrdinals);
  for (DWORD i = 0; i < 4; ++i) {
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[i]), expected[i]);
    // The ordinal table holds indexes that do not include Base: index 0 with Base 1 is ordinal 1.
    EXPECT_EQ(ordinals[i] + exp->Base, i + 1) << expected[i];
    // A small integer in place of the name asks for the export by ordinal; both ways must give the
    // same address.
    EXPECT_EQ(GetProcAddress(copy.module(), MAKEINTRESOURCEA(i + 1)), GetProcAddress(copy.module(), expected[i]));
  }
  // Imports: system DLLs only.
  const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The import table carries no count; a descriptor filled with zeros ends it, so Name is 0 there.
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); imp->Name; ++imp) {
    const char* dll = reinterpret_cast<const char*>(base + imp->Name);
    bool system = false;
    for (const char* s : {"kernel32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll"}) {
      // DLL names are compared without regard to case, as Windows itself does.
      system = system || lstrcmpiA(dll, s) == 0;
    }
    EXPECT_TRUE(system) << dll;
  }
}

namespace {

// Returns an empty string both for a missing entry and for an empty one; present tells the two
// apart. The block name is the language 0409 followed by code page 04b0, which is 1200 in decimal.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name, bool* present = nullptr) {
  void* p = nullptr;
  UINT len = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  const BOOL ok = VerQueryValueW(info.data(), path.c_str(), &p, &len);
  if (present) *present = ok != FALSE;
  if (!ok || !p || len == 0) return std::wstring();
  // The pointer leads into info, so the text is copied out and outlives that buffer.
  return std::wstring(static_cast<const wchar_t*>(p));
}

}  // namespace

TEST(Module, VersionResource) {
  sy::SwitchyardCopy copy(false);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(copy.dllPath().c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(copy.dllPath().c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The root block is the fixed part of the resource. The pointer leads into info and is not
  // freed.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000002u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000002u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

  EXPECT_EQ(VersionString(info, L"FileDescription"), L"Switchyard Module for Ambrix.dll");
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Switchyard Module for Ambrix.dll");
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"1, 0, 0, 2");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1, 0, 0, 2");
  EXPECT_EQ(VersionString(info, L"InternalName"), L"Switchyard");
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"Switchyard.DLL");
  for (const wchar_t* empty :
       {L"OLESelfRegister", L"Comments", L"LegalTrademarks", L"PrivateBuild", L"SpecialBuild"}) {
    bool present = false;
    // An empty result alone would also fit a missing entry, so present is checked as well.
    EXPECT_EQ(VersionString(info, empty, &present), L"") << ts::Narrow(empty);
    EXPECT_TRUE(present) << ts::Narrow(empty);
  }
  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  // One language and code page pair of two WORDs. Its values, 0x0409 and 1200 (0x04B0), must match
  // the block name that VersionString looks in.
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);
}

TEST(Module, StringTableRegistrarScriptAndTypeLibrary) {
  sy::SwitchyardCopy copy(false);
  wchar_t text[64] = {};
  // The result is the length without the terminator, and "Switchyard" has 10 letters.
  EXPECT_EQ(LoadStringW(copy.module(), 100, text, 64), 10);
  EXPECT_STREQ(text, L"Switchyard");

  HRSRC script = FindResourceW(copy.module(), MAKEINTRESOURCEW(101), L"REGISTRY");
  ASSERT_TRUE(script);
  // Resource data has no terminator, so the length must come from SizeofResource.
  const std::string body(static_cast<const char*>(LockResource(LoadResource(copy.module(), script))),
                         SizeofResource(copy.module(), script));
  EXPECT_NE(body.find("InprocServer32 = s '%MODULE%'"), std::string::npos);
  EXPECT_EQ(body.find("SwitchyardHandlers"), std::string::npos) << "the handler list is the installer's";

  raii::com_ptr<ITypeLib> lib;
  // REGKIND_NONE loads the library from the DLL without writing to the registry.
  ASSERT_EQ(LoadTypeLibEx(copy.dllPath().c_str(), REGKIND_NONE, lib.put()), S_OK);
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
  EXPECT_TRUE(IsEqualGUID(libAttr->guid, kLibid));
  EXPECT_EQ(libAttr->wMajorVerNum, 1);
  EXPECT_EQ(libAttr->wMinorVerNum, 0);
  EXPECT_EQ(libAttr->lcid, 0u);
  EXPECT_EQ(libAttr->syskind, ts::kSysKind);
  lib->ReleaseTLibAttr(libAttr);
  BSTR name = nullptr, doc = nullptr, helpFile = nullptr;
  // Index -1 asks for the library's own texts and not those of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, &helpFile), S_OK);
  EXPECT_STREQ(name, L"SWITCHYARDLib");
  EXPECT_STREQ(doc, L"Switchyard 1.0 Type Library");
  // SysStringLen gives 0 for a null BSTR too, so either a null or an empty help file passes.
  EXPECT_EQ(SysStringLen(helpFile), 0u);
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(helpFile);

  // IFactory and Factory, nothing else (the copy hook interfaces are not in it);
  // stdole2's IDispatch is referenced, not copied in.
  raii::com_ptr<ITypeInfo> info;
  raii::com_ptr<ITypeLib> container;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ICopyHookA, info.put()), TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ICopyHookW, info.put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);

  ASSERT_EQ(lib->GetTypeInfoOfGuid(sy::kClsidFactory, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
  EXPECT_EQ(attr->cImplTypes, 1);
  // The types carry version 0.0 of their own, apart from the library's 1.0.
  EXPECT_EQ(attr->wMajorVerNum, 0);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  info->ReleaseTypeAttr(attr);
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Factory");
  EXPECT_STREQ(doc, L"Factory Class");
  SysFreeString(name);
  SysFreeString(doc);
  INT implFlags = 0;
  ASSERT_EQ(info->GetImplTypeFlags(0, &implFlags), S_OK);
  EXPECT_TRUE(implFlags & IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE ref = 0;
  // The reference is a handle with meaning only for the type info that gave it, so the same info
  // must resolve it in the next step.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  raii::com_ptr<ITypeInfo> iface;
  ASSERT_EQ(info->GetRefTypeInfo(ref, iface.put()), S_OK);
  ASSERT_EQ(iface->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, kIidFactory));
  // A dual interface is seen first as its dispatch side; the vtable side is fetched further down.
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL) << std::hex << attr->wTypeFlags;
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) << std::hex << attr->wTypeFlags;
  // IUnknown's three methods and IDispatch's four are counted in this view.
  EXPECT_EQ(attr->cFuncs, 7) << "IDispatch's seven, nothing of its own";
  EXPECT_EQ(attr->wMajorVerNum, 0);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  iface->ReleaseTypeAttr(attr);
  ASSERT_EQ(iface->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"IFactory");
  EXPECT_STREQ(doc, L"IFactory Interface");
  SysFreeString(name);
  SysFreeString(doc);

  // The dual interface's own part: derives from IDispatch, adds no method.
  HREFTYPE dualRef = 0;
  raii::com_ptr<ITypeInfo> vtable;
  // For a dual interface, index -1 leads from the dispatch side to the matching vtable interface.
  ASSERT_EQ(iface->GetRefTypeOfImplType(-1, &dualRef), S_OK);
  ASSERT_EQ(iface->GetRefTypeInfo(dualRef, vtable.put()), S_OK);
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL) << std::hex << attr->wTypeFlags;
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION) << std::hex << attr->wTypeFlags;
  // The vtable side counts only methods the interface adds itself, hence 0 here against 7 in the
  // dispatch view. What it inherits shows as its one base.
  EXPECT_EQ(attr->cFuncs, 0);
  EXPECT_EQ(attr->cImplTypes, 1);
  vtable->ReleaseTypeAttr(attr);
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
  raii::com_ptr<ITypeInfo> base;
  ASSERT_EQ(vtable->GetRefTypeInfo(ref, base.put()), S_OK);
  ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IDispatch));
  base->ReleaseTypeAttr(attr);
  UINT index = 0;
  // Goes from the base interface to the library that defines it, which shows that IDispatch comes
  // from the standard OLE library.
  ASSERT_EQ(base->GetContainingTypeLib(container.put(), &index), S_OK);
  ASSERT_EQ(container->GetLibAttr(&libAttr), S_OK);
  EXPECT_TRUE(IsEqualGUID(libAttr->guid, IID_StdOle));
  // libAttr now belongs to container, so it is returned there and not to lib.
  container->ReleaseTLibAttr(libAttr);
}
