#include "classify_table.h"

#include "decimal.h"

namespace ambrix {

namespace {

struct Row {
  uint32_t func;
  uint32_t flags;
  Classification result;
};

constexpr wchar_t kMove[] = L"Move";
constexpr wchar_t kCopy[] = L"Copy";
constexpr wchar_t kCopyRename[] = L"Copy and auto change folder name";
constexpr wchar_t kDeleteVoid[] = L"Delete to void";
constexpr wchar_t kDeleteRecycle[] = L"Delete to Recycle Bin";
constexpr wchar_t kEmptyRecycle[] = L"Empty Recycle Bin";
constexpr wchar_t kRename[] = L"Create/Rename folder";

// FOF_* combinations as Explorer passes them for each kind of operation.
const Row kRows[] = {
    {1, 96, {Tr::Act01, kMove, false}},
    {1, 576, {Tr::Act01, kMove, false}},
    {1, 608, {Tr::Act01, kMove, false}},
    {1, 2656, {Tr::Act01, kMove, false}},
    {2, 96, {Tr::Act02, kCopy, false}},
    {2, 576, {Tr::Act02, kCopy, false}},
    {2, 608, {Tr::Act02, kCopy, false}},
    {2, 1044, {Tr::Act02, kCopy, false}},
    {2, 584, {Tr::Act03, kCopyRename, false}},
    {2, 616, {Tr::Act03, kCopyRename, false}},
    {3, 0, {Tr::Act05, kDeleteVoid, true}},
    {3, 64, {Tr::Act04, kDeleteRecycle, false}},
    {3, 1044, {Tr::Act04, kDeleteRecycle, false}},
    {3, 272, {Tr::Act07, kEmptyRecycle, true}},
    {4, 68, {Tr::Act06, kRename, false}},
};

}  // namespace

std::optional<Classification> Classify(uint32_t wFunc, uint32_t wFlags) {
  for (const Row& row : kRows) {
    if (row.func == wFunc && row.flags == wFlags) return row.result;
  }
  return std::nullopt;
}

Text UnknownOperationLabel(uint32_t wFunc, uint32_t wFlags) {
  return L"Unknown: Func: " + SignedDecimal(wFunc) + L" / Flags: " + SignedDecimal(wFlags);
}

bool IsIntercepted(TextView intercept, uint32_t wFunc) {
  if (wFunc < 1 || wFunc > 4) return false;
  return intercept.find(static_cast<wchar_t>(L'0' + wFunc)) != TextView::npos;
}

}  // namespace ambrix
