// The handler list under an ANSI code page of two-byte characters (932,
// Japanese), which Wine gives a process started under a Japanese locale:
// codepage_test.sh runs this program with LC_ALL=ja_JP.UTF-8. A subkey name
// of 200 kana takes 400 bytes there, more than any name buffer of MAX_PATH
// bytes holds.
#include <gtest/gtest.h>

#include <string>

#include "switchyard_fixture.h"

using sy::ClassRegistration;
using sy::HandlerList;
using sy::TestHandler;
using sytest::kNameHandlerA;
using sytest::kNameHandlerB;

namespace {

constexpr wchar_t kHiraganaA = L'\x3042';

}  // namespace

TEST(CodePage932, ALongNameOfTwoByteCharactersLeavesEveryOtherEntryListed) {
  ASSERT_EQ(GetACP(), 932u) << "run this program under LC_ALL=ja_JP.UTF-8 (tests/switchyard/codepage_test.sh)";
  struct Case {
    const char* what;
    std::wstring name;                // planted beside A and B
    std::vector<std::wstring> order;  // the list as the registry enumerates it ("" for the long name)
  };
  const std::wstring a = sy::Widen(kNameHandlerA), b = sy::Widen(kNameHandlerB);
  const Case cases[] = {
      // "0" sorts before "{": the first entry, which ended the list before A and B.
      {"first", L"0" + std::wstring(200, kHiraganaA), {L"", a, b}},
      // Between A and B: the list ended after A.
      {"between", L"{5A1E0001-Z" + std::wstring(200, kHiraganaA), {a, L"", b}},
  };
  TestHandler handlerA('A'), handlerB('B');
  ClassRegistration ra(kNameHandlerA, handlerA.path()), rb(kNameHandlerB, handlerB.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandlerList list({kNameHandlerA, kNameHandlerB});
    list.Add(c.name);
    std::vector<std::wstring> order = sy::SubkeyNames(HKEY_CLASSES_ROOT, sy::kHandlerListKey);
    for (auto& n : order) {
      if (n == c.name) n.clear();
    }
    ASSERT_EQ(order, c.order);
    // What the ANSI enumeration meets at that name.
    {
      raii::unique_hkey key;
      ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, sy::kHandlerListKey, 0, KEY_READ, key.put()), ERROR_SUCCESS);
      DWORD index = 0;
      while (!c.order[index].empty()) ++index;
      char name[MAX_PATH];
      DWORD length = MAX_PATH;
      EXPECT_EQ(RegEnumKeyExA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    }
    handlerA.Reset(IDNO);
    handlerB.Reset(IDCANCEL);
    sy::SwitchyardCopy copy;
    auto hook = copy.Create<IUnknown>(IID_IUnknown);
    ASSERT_TRUE(hook);
    // Two rounds in each width: A and B answer at their turns; the long name
    // is no class identifier and answers IDYES at its own.
    for (const char width : {'A', 'W', 'A', 'W'}) {
      for (const std::wstring& entry : c.order) {
        sy::ResetComCalls();
        const UINT expected = entry == a ? IDNO : entry == b ? IDCANCEL : IDYES;
        EXPECT_EQ(sy::AskMove(hook.get(), width), expected) << width << " " << ts::Narrow(entry);
        const sy::ComCalls calls = sy::ObservedComCalls();
        EXPECT_EQ(calls.clsidFromString, 1);
        EXPECT_EQ(calls.createInstance, entry.empty() ? 0 : 1);
      }
    }
    EXPECT_EQ(handlerA.CallCount(), 4);
    EXPECT_EQ(handlerB.CallCount(), 4);
  }
}
