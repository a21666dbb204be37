// The settings file editor on arbitrary bytes: a file edited with no change
// is byte-identical, every key reads through the editor as the reader reads
// it, and after setting one key the reader reads the new value for it and
// every other key as before, with nothing of the file gone but the old value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "read_keys.h"
#include "settings_edit.h"

using namespace ambrix;

namespace {

// Keys the window sets, their spellings, and some no line could hold.
const char* const kKeys[] = {"debug",   "intercept", "logfile", "fpx", "website", "a",     "DeBug",
                             " debug ", "tr-title",  ";x",      "a=b", "",        "k\xE9", "x y"};

// The problems of a file read plainly from the rules.
SettingsFileProblem PlainProblem(const std::string& file) {
  if (file.size() > kMaxEditableSettingsBytes) return SettingsFileProblem::TooLarge;
  if (file.rfind("\xFF\xFE", 0) == 0 || file.rfind("\xFE\xFF", 0) == 0) return SettingsFileProblem::Utf16;
  // With zero bytes, UTF-16 or binary: told apart by the zeros' places.
  if (file.find('\0') != std::string::npos) return SettingsFileProblem::Utf16;
  for (unsigned char c : file) {
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return SettingsFileProblem::Binary;
  }
  return SettingsFileProblem::None;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first byte picks the key, the second the length of the value that
  // follows the third (the reader's read size); the rest is the file.
  const std::string key = kKeys[data[0] % std::size(kKeys)];
  const std::size_t valueSize = std::min<std::size_t>(data[1] % 24, size - 3);
  const std::size_t chunk = 1 + data[2] % 64;
  const std::string value(reinterpret_cast<const char*>(data) + 3, valueSize);
  const std::string file(reinterpret_cast<const char*>(data) + 3 + valueSize, size - 3 - valueSize);

  const SettingsFileProblem problem = CheckSettingsFileBytes(file);
  const SettingsFileProblem plain = PlainProblem(file);
  if (problem != plain && !(plain == SettingsFileProblem::Utf16 && problem == SettingsFileProblem::Binary)) abort();

  const std::map<Text, Text> before = ReadKeys(file, chunk);
  SettingsFileEditor editor(file);
  if (editor.Bytes() != file) abort();

  // Every key the editor can name reads as the reader reads it, and setting
  // it to what it holds changes nothing (a few keys: each one is a pass over
  // the file).
  std::size_t checked = 0;
  for (const auto& [k, v] : before) {
    if (++checked > 16) break;
    const std::string name = NarrowText(k);
    const auto held = editor.Value(name);
    if (!EditorNamesKey(name)) {
      if (held) abort();
      continue;
    }
    if (held != NarrowText(v)) abort();
    editor.Set(name, *held);
    if (editor.Bytes() != file) abort();
  }

  const Text readerKey = ToLowerAscii(TrimSpaces(WidenBytes(key.data(), key.size())));
  const auto old = editor.Value(key);
  const auto known = before.find(readerKey);
  if (EditorNamesKey(NarrowText(readerKey))
          ? old != (known == before.end() ? std::nullopt : std::optional<std::string>(NarrowText(known->second)))
          : old.has_value())
    abort();
  if (!editor.Set(key, value)) {
    if (editor.Bytes() != file) abort();
    return 0;
  }
  const std::string& edited = editor.Bytes();
  const Text trimmed = TrimSpaces(WidenBytes(value.data(), value.size()));
  std::map<Text, Text> expected = before;
  expected[readerKey] = trimmed;
  if (ReadKeys(edited, chunk) != expected) abort();
  if (editor.Value(key) != NarrowText(trimmed)) abort();

  // Nothing goes but the old value's bytes: the file is the edited one's
  // start and end, around at most as many bytes as the old value had.
  std::size_t head = 0;
  while (head < file.size() && head < edited.size() && file[head] == edited[head]) ++head;
  std::size_t tail = 0;
  while (tail < file.size() - head && tail < edited.size() - head &&
         file[file.size() - 1 - tail] == edited[edited.size() - 1 - tail])
    ++tail;
  if (file.size() - head - tail > (old ? old->size() : 0)) abort();

  // Setting it again changes nothing.
  const std::string once = edited;
  if (!editor.Set(key, value) || editor.Bytes() != once) abort();
  return 0;
}
