#include "protected_folders.h"

#include <algorithm>

namespace ambrix {

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr TextView kNetworkRoot = L"\\\\";

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool StartsWithNoCase(TextView text, TextView prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

// The components after a root, separated by runs of separators, with "." and
// ".." resolved; the root itself is never taken away.
void AppendComponents(Text& out, TextView rest) {
  const std::size_t rootSize = out.size();
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == kSeparator) ++i;
    const std::size_t start = i;
    while (i < rest.size() && rest[i] != kSeparator) ++i;
    const TextView component = rest.substr(start, i - start);
    if (component.empty() || component == L".") continue;
    if (component == L"..") {
      const std::size_t last = out.rfind(kSeparator);
      if (out.size() > rootSize && last != Text::npos && last >= rootSize) out.resize(last);
      continue;
    }
    out += kSeparator;
    out += component;
  }
}

// The components of a canonical path: the root first ("X:" or "\\" followed
// by the server and the share as components of their own), then the folders.
template <typename OnComponent>
bool ForEachComponent(TextView canonical, OnComponent&& onComponent) {
  std::size_t i = 0;
  if (canonical.substr(0, 2) == kNetworkRoot) {
    if (!onComponent(kNetworkRoot)) return false;
    i = 2;
  }
  while (i < canonical.size()) {
    const std::size_t end = std::min(canonical.find(kSeparator, i), canonical.size());
    if (end > i && !onComponent(canonical.substr(i, end - i))) return false;
    i = end + 1;
  }
  return true;
}

std::vector<TextView> ComponentsOf(TextView canonical) {
  std::vector<TextView> components;
  components.reserve(8);
  ForEachComponent(canonical, [&](TextView c) {
    components.push_back(c);
    return true;
  });
  return components;
}

Text Expanded(TextView entry, ExpandEntry expand, void* context) {
  Text text = expand ? expand(entry, context) : Text(entry);
  // A path in quotes, as it is often written: no name holds a quote.
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

void FoldAsciiCase(Text& text) {
  for (auto& c : text) c = UpperAscii(c);
}

Text CanonicalFolderPath(TextView given) {
  Text path(given);
  for (auto& c : path) {
    if (c == L'/') c = kSeparator;
  }
  // The local device forms name the same files as the plain forms (once:
  // what follows them is read as a plain path).
  if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) {
    if (StartsWithNoCase(TextView(path).substr(4), L"UNC\\")) path.erase(2, 6);
    else if (path.compare(4, 2, kNetworkRoot) == 0) return Text();
    else path.erase(0, 4);
  }
  const TextView p = path;
  Text out;
  if (p.size() >= 3 && p[1] == L':' && p[2] == kSeparator && (IsAsciiLetter(p[0]) || p[0] == L'?' || p[0] == L'*')) {
    out.assign(p.substr(0, 2));
    AppendComponents(out, p.substr(3));
    if (out.size() == 2) out += kSeparator;  // the root of the drive
    return out;
  }
  if (p.substr(0, 2) == kNetworkRoot && p.size() > 2 && p[2] != kSeparator) {
    // \\server\share: both present, neither "." nor ".." (nor a device
    // form's "?" after "UNC\").
    const std::size_t serverEnd = std::min(p.find(kSeparator, 2), p.size());
    std::size_t shareStart = serverEnd;
    while (shareStart < p.size() && p[shareStart] == kSeparator) ++shareStart;
    const std::size_t shareEnd = std::min(p.find(kSeparator, shareStart), p.size());
    const TextView server = p.substr(2, serverEnd - 2), share = p.substr(shareStart, shareEnd - shareStart);
    if (share.empty() || server == L"." || server == L".." || server == L"?" || share == L"." || share == L"..") {
      return Text();
    }
    out.assign(kNetworkRoot);
    out += server;
    out += kSeparator;
    out += share;
    AppendComponents(out, p.substr(shareEnd));
    return out;
  }
  return Text();
}

std::vector<Text> SplitFolderList(TextView list) {
  std::vector<Text> entries;
  std::size_t i = 0;
  while (i <= list.size()) {
    const std::size_t end = std::min(list.find(L';', i), list.size());
    TextView entry = list.substr(i, end - i);
    const std::size_t first = entry.find_first_not_of(L' ');
    if (first != TextView::npos) {
      entry = entry.substr(first, entry.find_last_not_of(L' ') - first + 1);
      entries.emplace_back(entry);
    }
    i = end + 1;
  }
  return entries;
}

ProtectedFolders ParseProtectedFolders(TextView list, ExpandEntry expand, void* context, CaseFold fold) {
  ProtectedFolders folders;
  for (const Text& entry : SplitFolderList(list)) {
    Text tree = CanonicalFolderPath(Expanded(entry, expand, context));
    if (tree.empty()) continue;
    fold(tree);
    if (tree.substr(0, 2) == kNetworkRoot) folders.hasNetworkTrees = true;
    folders.trees.push_back(std::move(tree));
  }
  return folders;
}

std::vector<Text> IgnoredFolderEntries(TextView list, ExpandEntry expand, void* context) {
  std::vector<Text> ignored;
  for (Text& entry : SplitFolderList(list)) {
    if (CanonicalFolderPath(Expanded(entry, expand, context)).empty()) ignored.push_back(std::move(entry));
  }
  return ignored;
}

bool MatchesFolderComponent(TextView component, TextView pattern) {
  // The classic two-pointer match: on a mismatch, the last "*" takes one
  // more unit. Linear in each unit of the component per star, never more.
  std::size_t c = 0, p = 0, starP = TextView::npos, starC = 0;
  while (c < component.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starC = c;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == component[c])) {
      ++c;
      ++p;
    } else if (starP != TextView::npos) {
      p = starP + 1;
      c = ++starC;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool LiesInProtectedTree(const ProtectedFolders& folders, TextView path, CaseFold fold) {
  if (folders.empty()) return false;
  Text canonical = CanonicalFolderPath(path);
  if (canonical.empty()) return false;
  fold(canonical);
  const std::vector<TextView> components = ComponentsOf(canonical);
  for (const Text& tree : folders.trees) {
    std::size_t k = 0;
    const bool inTree = ForEachComponent(tree, [&](TextView pattern) {
      return k < components.size() && MatchesFolderComponent(components[k++], pattern);
    });
    if (inTree) return true;
  }
  return false;
}

}  // namespace ambrix
