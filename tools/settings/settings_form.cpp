/*
 * Converts between stored settings, the fields of the settings window and a list of changes to
 * save. FormOf fills a Form; ChangesBetween compares the form as read with the edited one and
 * passes each changed value through CheckValue. EncodeChanges writes the accepted changes as plain
 * arguments, and DecodeChanges parses such arguments and applies CheckValue again, so both ends
 * keep the same rules. Checking stops at the first problem, and no partial list is handed out.
 * Nothing here touches the disk or the registry.
 */
#include "settings_form.h"

#include <algorithm>

namespace settings {

namespace {

using namespace std::literals;

constexpr wchar_t kDefaultLogName[] = L"ambrix-activity";

// Accepts "C:\" and longer, or a path such as "\\srv\share". "C:logs" is refused, as it depends on
// the drive's current folder.
bool IsAbsolutePath(TextView path) {
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && path[2] == L'\\';
  const bool share = path.size() >= 5 && path.substr(0, 2) == L"\\\\" && path[2] != L'\\';
  return drive || share;
}

// A log path the interceptor can open: absolute, no characters that no file
// name may hold, no blank at either end (the reader trims them away).
bool IsLogPath(TextView path) {
  // The absolute test comes first and rules out an empty path, for which front and back would be
  // undefined.
  if (!IsAbsolutePath(path) || path.front() == L' ' || path.back() == L' ') return false;
  if (path.find_first_of(L"<>\"|?*/") != TextView::npos) return false;
  // The search starts at index 2 to pass over the drive's colon: "C:\logs" is accepted, "C:\a:b"
  // is not.
  if (path.find(L':', 2) != TextView::npos) return false;
  return std::none_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x20; });
}

// Digits only, within the range: the value as the reader will read it.
std::optional<int64_t> WholeNumber(TextView text, int64_t lo, int64_t hi) {
  // Ten digits are at most 9999999999, which fits 64 bits, so the loop below cannot overflow.
  // Leading zeros are accepted: "007" reads as 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    v = v * 10 + (c - L'0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

Text Digits(int64_t v) { return std::to_wstring(v); }

Text OnOff(bool on) { return on ? L"on" : L"off"; }

// Appends in ascending order, which CheckValue insists on: move and remove give "13", and nothing
// ticked gives an empty value.
Text InterceptOf(const Form& f) {
  Text digits;
  if (f.move) digits += L'1';
  if (f.copy) digits += L'2';
  if (f.remove) digits += L'3';
  if (f.rename) digits += L'4';
  return digits;
}

// Joins folder and name with exactly one backslash between them: "D:\logs\" gives
// "D:\logs\ambrix-activity" when no name is set. Trimming stops at three characters, so that "C:\"
// keeps its root backslash. An empty result is how a switched-off log is stored.
Text LogFileOf(const Form& f) {
  if (!f.logOn) return Text();
  Text folder = f.logFolder;
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  if (folder.back() != L'\\') folder += L'\\';
  return folder + (f.logName.empty() ? Text(kDefaultLogName) : f.logName);
}

// Text of the window trimmed of blanks at both ends.
Text Trimmed(const Text& t) { return ambrix::TrimSpaces(t); }

struct KeyRule {
  std::string_view key;
  Field field;
};
// The keys that may be saved. CheckValue and DecodeChanges refuse any other, and the table's size
// also limits how many arguments are decoded. The field tells the window where to show a problem;
// None means that no single field is named.
constexpr KeyRule kKeys[] = {
    {"intercept"sv, Field::None},
    {"donotshow"sv, Field::None},
    {"cancelonly"sv, Field::None},
    {"logrefused"sv, Field::None},
    {"logfile"sv, Field::LogFolder},
    {"maxlogfilesize"sv, Field::MaxLogSize},
    {"fpx"sv, Field::X},
    {"fpy"sv, Field::Y},
    {"debug"sv, Field::None},
    {"website"sv, Field::Website},
    {"logencoding"sv, Field::None},
    {"eventlog"sv, Field::None},
    {"protect"sv, Field::Protect},
};

bool IsKnownKey(std::string_view key) {
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const KeyRule& r) { return r.key == key; });
}

Field FieldOfKey(std::string_view key) {
  for (const KeyRule& r : kKeys)
    if (r.key == key) return r.field;
  return Field::None;
}

// Takes lower-case digits only, the form EncodeChanges writes; -1 marks anything else.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// UTF-8 of the text, which must be well formed UTF-16; and back.
std::optional<std::string> Utf8Of(TextView text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // Joins a surrogate pair and steps over its second half: D83D DE00 becomes 0x10000 + 0xF400
      // + 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A low surrogate reached here has no high one before it.
      return std::nullopt;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<Text> TextOfUtf8(const std::string& bytes) {
  Text out;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // The lead byte's top bits give the sequence length; 0 marks a stray continuation byte or an
    // impossible lead.
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length test also keeps the loop below within the bytes.
    if (n == 0 || i + n > bytes.size()) return std::nullopt;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
      if ((t >> 6) != 2) return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    // The least code point for each length, indexed by n. It refuses overlong forms: C0 80 decodes
    // to 0, below the 0x80 that two bytes must reach.
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      // Splits a code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
      // D83D and DE00.
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

Form FormOf(const ambrix::Settings& s, TextView appFolder) {
  Form f;
  f.move = s.intercept.find(L'1') != Text::npos;
  f.copy = s.intercept.find(L'2') != Text::npos;
  f.remove = s.intercept.find(L'3') != Text::npos;
  f.rename = s.intercept.find(L'4') != Text::npos;
  f.donotshow = s.donotshow;
  f.cancelonly = s.cancelonly;
  f.logrefused = s.logrefused;
  f.debug = s.debug;
  f.logOn = !s.logfile.empty();
  f.logUtf8 = ambrix::LogsInUtf8(s);
  f.eventlog = s.eventlog;
  // The interceptor takes a path that begins with neither "\\" nor a drive
  // from its own folder.
  Text full = s.logfile;
  const bool absolute = full.rfind(L"\\\\", 0) == 0 || (full.size() >= 2 && full[1] == L':');
  // The folder is joined without a separator, so it must end in a backslash: "C:\App\" and
  // "logs\a" give "C:\App\logs\a", then split into folder "C:\App\logs" and name "a".
  if (f.logOn && !absolute) full = Text(appFolder) + full;
  const std::size_t slash = full.find_last_of(L'\\');
  // With the log off the path is empty, so the form offers the application's folder and the
  // default name.
  f.logFolder = slash == Text::npos ? Text(appFolder) : full.substr(0, slash);
  f.logName = f.logOn ? (slash == Text::npos ? full : full.substr(slash + 1)) : Text(kDefaultLogName);
  // Splitting "C:\a" leaves "C:", which IsAbsolutePath would refuse, so the root's backslash is
  // put back.
  if (f.logFolder.size() == 2 && f.logFolder[1] == L':') f.logFolder += L'\\';
  f.maxLogSize = Digits(s.maxlogfilesize);
  // One figure above 0 is enough. With -1 and 40 the position is fixed and the form shows 0 and
  // 40.
  f.fixedPosition = s.fpx > 0 || s.fpy > 0;
  f.x = Digits(std::max(s.fpx, 0));
  f.y = Digits(std::max(s.fpy, 0));
  f.website = s.website;
  f.protect = s.protect;
  return f;
}

std::optional<Text> FirstIgnoredFolder(TextView list, ambrix::ExpandEntry expand, void* context) {
  for (const Text& entry : ambrix::SplitFolderList(list)) {
    if (std::any_of(entry.begin(), entry.end(), [](wchar_t c) { return c < 0x20; })) return entry;
    // Without an expander, an entry with a variable cannot be judged, so it is passed over instead
    // of reported.
    if (!expand && entry.find(L'%') != Text::npos) continue;
    if (!ambrix::IgnoredFolderEntries(entry, expand, context).empty()) return entry;
  }
  return std::nullopt;
}

std::optional<Problem> CheckValue(std::string_view key, TextView value, FitsCodePage fits) {
  if (!IsKnownKey(key)) return Problem{Field::None, St::NotSaved};
  // Tested before the rules of the single keys, so a text that does not fit is reported as such
  // and not as a bad folder or address.
  if (!fits(value)) return Problem{FieldOfKey(key), St::NotInCodePage};
  if (key == "intercept"sv) {
    // The digits in order, each at most once, as the window writes them.
    Text last;
    for (wchar_t c : value) {
      // Each digit must be greater than the one before, which rules out repeats as well: "124"
      // passes, "21" and "11" do not. An empty value passes too.
      if (c < L'1' || c > L'4' || (!last.empty() && c <= last.back())) return Problem{Field::None, St::NotSaved};
      last += c;
    }
    return std::nullopt;
  }
  if (key == "logencoding"sv) {
    if (value == L"utf-8" || value == L"ansi") return std::nullopt;
    return Problem{Field::None, St::NotSaved};
  }
  if (key == "donotshow"sv || key == "cancelonly"sv || key == "logrefused"sv || key == "debug"sv ||
      key == "eventlog"sv) {
    if (value == L"on" || value == L"off") return std::nullopt;
    return Problem{Field::None, St::NotSaved};
  }
  if (key == "logfile"sv) {
    // Empty stands for no log, as LogFileOf writes it.
    if (value.empty() || IsLogPath(value)) return std::nullopt;
    return Problem{Field::LogFolder, St::BadFolder};
  }
  if (key == "maxlogfilesize"sv) {
    if (WholeNumber(value, kMinLogSize, kMaxLogSize)) return std::nullopt;
    return Problem{Field::MaxLogSize, St::BadSize};
  }
  if (key == "fpx"sv || key == "fpy"sv) {
    if (WholeNumber(value, 0, kMaxPosition)) return std::nullopt;
    return Problem{FieldOfKey(key), St::BadPosition};
  }
  if (key == "protect"sv) {
    // No expander is given, so folders with variables pass here; ChangesBetween tests them with
    // the window's own expander.
    if (auto entry = FirstIgnoredFolder(value, nullptr, nullptr))
      return Problem{Field::Protect, St::BadProtect, *entry};
    return std::nullopt;
  }
  // website
  if (ambrix::IsWebAddress(value)) return std::nullopt;
  return Problem{Field::Website, St::BadWebsite};
}

Outcome ChangesBetween(const Form& read, const Form& edited, FitsCodePage fits, ambrix::ExpandEntry expand,
                       void* context) {
  Outcome out;
  // Unchanged values are not checked, so an odd value already in the file does not block saving
  // another setting. After the first problem further calls do nothing, which makes the order of
  // the calls the order of reporting.
  auto add = [&](std::string_view key, bool changed, const Text& value) {
    if (!changed || out.problem) return;
    if (auto problem = CheckValue(key, value, fits)) {
      out.problem = problem;
      return;
    }
    out.changes.emplace_back(std::string(key), value);
  };
  // Blanks are trimmed on a copy before comparing, so that a blank typed at the end of a field is
  // no change by itself.
  Form e = edited;
  e.logFolder = Trimmed(e.logFolder);
  e.maxLogSize = Trimmed(e.maxLogSize);
  e.x = Trimmed(e.x);
  e.y = Trimmed(e.y);
  e.website = Trimmed(e.website);
  e.protect = Trimmed(e.protect);
  const Text intercept = InterceptOf(e);
  add("intercept", intercept != InterceptOf(read), intercept);
  add("donotshow", e.donotshow != read.donotshow, OnOff(e.donotshow));
  add("cancelonly", e.cancelonly != read.cancelonly, OnOff(e.cancelonly));
  add("logrefused", e.logrefused != read.logrefused, OnOff(e.logrefused));
  // A new folder counts only while the log is on; turning the log on or off counts by itself.
  const bool logChanged = e.logOn != read.logOn || (e.logOn && e.logFolder != read.logFolder);
  // The folder is tested alone because joining can hide a bad one: "C:" is refused here, yet
  // LogFileOf would make "C:\ambrix-activity" of it, which passes.
  if (logChanged && e.logOn && !IsLogPath(e.logFolder) && !out.problem)
    out.problem = Problem{Field::LogFolder, St::BadFolder};
  add("logfile", logChanged, LogFileOf(e));
  add("maxlogfilesize", e.maxLogSize != read.maxLogSize, e.maxLogSize);
  add("logencoding", e.logUtf8 != read.logUtf8, e.logUtf8 ? L"utf-8" : L"ansi");
  add("eventlog", e.eventlog != read.eventlog, OnOff(e.eventlog));
  // A fixed position: both figures as given, at least one above 0; centred:
  // both 0 (negative figures also mean centred, and are left as they are).
  const Text x = e.fixedPosition ? e.x : L"0", y = e.fixedPosition ? e.y : L"0";
  // The read side is brought to the same form, so going from a fixed 10 and 20 to centred saves 0
  // for both.
  const Text readX = read.fixedPosition ? read.x : L"0", readY = read.fixedPosition ? read.y : L"0";
  // Runs even if neither figure changed. Ticking a fixed position with 0 and 0 would otherwise
  // compare equal to centred and be dropped without a word.
  if (e.fixedPosition && !out.problem) {
    const auto vx = WholeNumber(x, 0, kMaxPosition), vy = WholeNumber(y, 0, kMaxPosition);
    if (!vx) out.problem = Problem{Field::X, St::BadPosition};
    else if (!vy) out.problem = Problem{Field::Y, St::BadPosition};
    else if (*vx == 0 && *vy == 0) out.problem = Problem{Field::X, St::NoPosition};
  }
  add("fpx", x != readX, x);
  add("fpy", y != readY, y);
  add("debug", e.debug != read.debug, OnOff(e.debug));
  add("website", e.website != read.website, e.website);
  add("protect", e.protect != read.protect, e.protect);
  // A folder whose variables the window's environment expands to no
  // absolute path would be ignored (for this user at least).
  if (e.protect != read.protect && !out.problem) {
    if (auto entry = FirstIgnoredFolder(e.protect, expand, context))
      out.problem = Problem{Field::Protect, St::BadProtect, *entry};
  }
  // All or nothing: changes accepted before the problem was found must not be saved alone.
  if (out.problem) out.changes.clear();
  return out;
}

// Writes each change as key=hex of the value's UTF-8 bytes, so "debug" set to "on" becomes
// "debug=6f6e". Blanks, quotes and backslashes in a value thus never appear in the argument as
// such.
std::vector<Text> EncodeChanges(const std::vector<Change>& changes) {
  std::vector<Text> args;
  constexpr wchar_t kHex[] = L"0123456789abcdef";
  for (const Change& c : changes) {
    Text arg(c.first.begin(), c.first.end());
    arg += L'=';
    for (unsigned char b : Utf8Of(c.second).value_or(std::string())) {
      arg += kHex[b >> 4];
      arg += kHex[b & 15];
    }
    args.push_back(arg);
  }
  return args;
}

// Reverses EncodeChanges and rejects the whole list on the first bad argument. An empty list is
// valid and gives no changes, which differs from nullopt.
std::optional<std::vector<Change>> DecodeChanges(const std::vector<Text>& arguments, FitsCodePage fits) {
  std::vector<Change> changes;
  if (arguments.size() > std::size(kKeys)) return std::nullopt;
  for (const Text& arg : arguments) {
    const std::size_t eq = arg.find(L'=');
    // An even number of digits is required, so the loop below can read them in pairs without
    // running past the end.
    if (eq == Text::npos || (arg.size() - eq - 1) % 2 != 0) return std::nullopt;
    std::string key;
    for (wchar_t c : arg.substr(0, eq)) {
      if (c < L'a' || c > L'z') return std::nullopt;
      key += static_cast<char>(c);
    }
    if (!IsKnownKey(key)) return std::nullopt;
    // A repeated key is refused, so the outcome cannot depend on which of two values is applied
    // last.
    if (std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.first == key; }))
      return std::nullopt;
    std::string bytes;
    for (std::size_t i = eq + 1; i < arg.size(); i += 2) {
      const int hi = HexDigit(arg[i]), lo = HexDigit(arg[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      bytes += static_cast<char>(hi * 16 + lo);
    }
    auto value = TextOfUtf8(bytes);
    // Well-formed hex is not enough: the value must also meet the rules for its key, so "debug="
    // is refused, being neither on nor off.
    if (!value || CheckValue(key, *value, fits)) return std::nullopt;
    changes.emplace_back(key, *value);
  }
  return changes;
}

// The 64-bit FNV-1a hash, which takes each byte in by XOR before multiplying; the product wraps
// modulo 2^64, as unsigned arithmetic does.
Text Digest(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  Text out;
  constexpr wchar_t kHex[] = L"0123456789abcdef";
  // Goes from the highest four bits to the lowest, so the text has 16 digits with leading zeros
  // kept.
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  return out;
}

}  // namespace settings
