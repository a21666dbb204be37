// Build-time tool (runs under Wine): writes the interceptor's type library
// with the platform's own type-library writer, so that the coclass refers to
// ICopyHookA and ICopyHookW in the separate shell-interfaces library instead
// of carrying copies of them (widl can only copy imported interfaces).
// The reference records that library's identity (its LIBID, version 1.0,
// neutral locale) and its file name alone, "ShellCopyHook.tlb", not the build
// path: COM resolves it through the registered LIBID, which Ambrix.dll
// registers from its second type library (resource 2).
//
//   mktypelib <output Ambrix.tlb> <ShellCopyHook.tlb>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "guids.h"
#include "win32_raii.h"

namespace {

using namespace ambrix;

wchar_t kHelp[] = L"Ambrix.dll - Shell Copy Hook";

#define CHECK(expr)                                                                               \
  do {                                                                                            \
    const HRESULT hr_ = (expr);                                                                   \
    if (FAILED(hr_)) {                                                                            \
      fprintf(stderr, "mktypelib: %s failed: 0x%08lx\n", #expr, static_cast<unsigned long>(hr_)); \
      return 1;                                                                                   \
    }                                                                                             \
  } while (0)

int Build(wchar_t* output, const wchar_t* shellLibrary) {
  raii::com_ptr<ITypeLib> shell;
  CHECK(LoadTypeLibEx(shellLibrary, REGKIND_NONE, shell.put()));
  raii::com_ptr<ITypeInfo> hookA, hookW;
  CHECK(shell->GetTypeInfoOfGuid(kIidCopyHookA, hookA.put()));
  CHECK(shell->GetTypeInfoOfGuid(kIidCopyHookW, hookW.put()));

  raii::com_ptr<ICreateTypeLib2> lib;
  CHECK(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, output, lib.put()));
  wchar_t name[] = L"Ambrix";
  CHECK(lib->SetGuid(kLibidAmbrix));
  CHECK(lib->SetVersion(1, 0));
  CHECK(lib->SetLcid(0x409));
  CHECK(lib->SetName(name));
  CHECK(lib->SetDocString(name));

  // _Handler: dual, hidden, not extensible, no members of its own, derived
  // from IDispatch of the standard automation library as widl derives
  // IFactory. The dual flag alone only adds a reference to IDispatch: without
  // the implemented type an automation client would see no IDispatch methods.
  raii::com_ptr<ITypeLib> stdole;
  CHECK(LoadTypeLib(L"stdole2.tlb", stdole.put()));
  raii::com_ptr<ITypeInfo> dispatch;
  CHECK(stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch.put()));

  raii::com_ptr<ICreateTypeInfo> iface;
  wchar_t ifaceName[] = L"_Handler";
  CHECK(lib->CreateTypeInfo(ifaceName, TKIND_INTERFACE, iface.put()));
  CHECK(iface->SetGuid(kIidHandlerDispatch));
  CHECK(iface->SetTypeFlags(TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION));
  CHECK(iface->SetDocString(kHelp));
  HREFTYPE ref = 0;
  CHECK(iface->AddRefTypeInfo(dispatch.get(), &ref));
  CHECK(iface->AddImplType(0, ref));
  CHECK(iface->LayOut());
  raii::com_ptr<ITypeInfo> ifaceInfo;
  CHECK(iface->QueryInterface(IID_ITypeInfo, ifaceInfo.put_void()));

  raii::com_ptr<ICreateTypeInfo> coclass;
  wchar_t coclassName[] = L"Handler";
  CHECK(lib->CreateTypeInfo(coclassName, TKIND_COCLASS, coclass.put()));
  CHECK(coclass->SetGuid(kClsidHandler));
  CHECK(coclass->SetTypeFlags(TYPEFLAG_FCANCREATE));
  CHECK(coclass->SetDocString(kHelp));
  CHECK(coclass->AddRefTypeInfo(ifaceInfo.get(), &ref));
  CHECK(coclass->AddImplType(0, ref));
  CHECK(coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT));
  CHECK(coclass->AddRefTypeInfo(hookA.get(), &ref));
  CHECK(coclass->AddImplType(1, ref));
  CHECK(coclass->AddRefTypeInfo(hookW.get(), &ref));
  CHECK(coclass->AddImplType(2, ref));
  CHECK(coclass->LayOut());

  CHECK(lib->SaveAllChanges());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mktypelib <output.tlb> <ShellCopyHook.tlb>\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int rc = Build(argv[1], argv[2]);
  CoUninitialize();
  return rc;
}
