// A protect= list and a path of arbitrary text: never a crash, never a hang,
// and the answer is the plain reference's. The reference matches the whole
// canonical text by recursion, "*" and "?" never taking a separator, and a
// tree's end only at the end of the path or at a separator; it is slow where
// the matcher is not (a power of the length per star), so it is asked only
// about short lists and paths with few stars.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protected_folders.h"

using namespace ambrix;

namespace {

bool ReferenceMatch(TextView tree, TextView path) {
  if (tree.empty()) return path.empty() || path[0] == L'\\';
  if (tree[0] == L'*') {
    return ReferenceMatch(tree.substr(1), path) ||
           (!path.empty() && path[0] != L'\\' && ReferenceMatch(tree, path.substr(1)));
  }
  if (path.empty()) return false;
  if (tree[0] == L'?') return path[0] != L'\\' && ReferenceMatch(tree.substr(1), path.substr(1));
  return tree[0] == path[0] && ReferenceMatch(tree.substr(1), path.substr(1));
}

bool ReferenceLiesIn(TextView list, TextView path) {
  Text canonical = CanonicalFolderPath(path);
  if (canonical.empty()) return false;
  FoldAsciiCase(canonical);
  if (canonical.back() == L'\\') canonical.pop_back();  // the root of a drive
  for (Text entry : SplitFolderList(list)) {
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    Text tree = CanonicalFolderPath(entry);
    if (tree.empty()) continue;
    FoldAsciiCase(tree);
    if (tree.back() == L'\\') tree.pop_back();  // the root of a drive
    if (ReferenceMatch(tree, canonical)) return true;
  }
  return false;
}

// Bytes as text, with a few of them standing for the characters that matter.
Text Decode(const uint8_t* data, size_t size) {
  Text text;
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 1: text += L"\\\\?\\"; break;
      case 2: text += L"\\\\?\\UNC\\"; break;
      case 3: text += L".."; break;
      case 4: text += L"C:\\"; break;
      default: text.push_back(static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const Text list = Decode(data, split);
  const Text path = split < size ? Decode(data + split + 1, size - split - 1) : Text();

  const ProtectedFolders folders = ParseProtectedFolders(list, nullptr, nullptr, FoldAsciiCase);
  const bool inTree = LiesInProtectedTree(folders, path, FoldAsciiCase);
  // A canonical path is its own canonical form.
  const Text canonical = CanonicalFolderPath(path);
  if (CanonicalFolderPath(canonical) != canonical) abort();
  // A tree without wildcards contains itself.
  if (!folders.trees.empty() && folders.trees[0].find_first_of(L"*?") == Text::npos &&
      !LiesInProtectedTree(folders, folders.trees[0], FoldAsciiCase)) {
    abort();
  }
  size_t stars = 0;
  for (wchar_t c : list) stars += c == L'*';
  if (list.size() <= 64 && path.size() <= 64 && stars <= 3 && ReferenceLiesIn(list, path) != inTree) abort();
  return 0;
}
