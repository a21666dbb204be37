// Every IDispatch method of the dual-interface kit goes through the boundary's
// guard: a type description that cannot be had because something threw (the
// loader allocates) is a failed call, never an exception in the caller's code.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "com/dispatch.h"

namespace {

HRESULT LoadOutOfMemory(ITypeInfo**) { throw std::bad_alloc(); }
HRESULT LoadBroken(ITypeInfo**) { throw std::runtime_error("broken type library"); }

// The smallest object over the kit: its IUnknown is not what is tested.
template <HRESULT (*load)(ITypeInfo**)>
class Object final : public com::DualDispatch<IDispatch, load> {
public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Each of the methods that reach the loader, with the result it must give.
template <HRESULT (*load)(ITypeInfo**)>
void ExpectEveryMethodAnswers(HRESULT expected) {
  Object<load> object;
  IDispatch* dispatch = &object;

  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), expected);
  EXPECT_EQ(info, nullptr);

  wchar_t name[] = L"Anything";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), expected);

  DISPPARAMS none = {};
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), expected);

  UINT count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
}

TEST(DualDispatch, MemoryThatRunsOutInTheLoaderIsOutOfMemory) {
  ExpectEveryMethodAnswers<&LoadOutOfMemory>(E_OUTOFMEMORY);
}

TEST(DualDispatch, AnyOtherExceptionInTheLoaderIsUnexpected) { ExpectEveryMethodAnswers<&LoadBroken>(E_UNEXPECTED); }

TEST(Guarded, AnAnswerOfAnyTypeComesBackOrStandsInForTheException) {
  EXPECT_EQ(com::Guarded<UINT>([] { return static_cast<UINT>(IDNO); }, IDYES, IDYES), static_cast<UINT>(IDNO));
  EXPECT_EQ(com::Guarded<UINT>([]() -> UINT { throw std::bad_alloc(); }, IDYES, IDCANCEL), static_cast<UINT>(IDYES));
  EXPECT_EQ(com::Guarded<UINT>([]() -> UINT { throw 1; }, IDCANCEL, IDYES), static_cast<UINT>(IDYES));
}

}  // namespace
