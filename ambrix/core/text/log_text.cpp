#include "log_text.h"

namespace ambrix {

Text ReplaceDoubleAmpersands(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') ++i;
  }
  return out;
}

namespace {
void AppendPadded(Text& out, int value, int width) {
  Text digits;
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + v % 10));
    v /= 10;
  } while (v != 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), L'0');
  out += digits;
}
}  // namespace

Text FormatTimestamp(int year, int month, int day, int hour, int minute, int second, TextView separator) {
  Text out;
  AppendPadded(out, year, 4);
  AppendPadded(out, month, 2);
  AppendPadded(out, day, 2);
  out += L' ';
  AppendPadded(out, hour, 2);
  out += separator;
  AppendPadded(out, minute, 2);
  out += separator;
  AppendPadded(out, second, 2);
  return out;
}

Text LoggedPath(TextView path, TextView device, TextView remoteName) {
  if (remoteName == device) return Text(path);
  Text out = L"[";
  out += device;
  out += L'=';
  out += remoteName;
  out += L"] ";
  out += path;
  return out;
}

Text ReplaceControlCharacters(TextView text) {
  Text out(text);
  for (wchar_t& c : out) {
    // C1 as well as C0: U+0085 ends a line for readers that take the log as
    // UTF-8 (the ANSI code page of a system set to UTF-8), as do U+2028 and
    // U+2029; none of them has a visible form in a file name.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = L'?';
  }
  return out;
}

Text OperationLine(TextView user, TextView label, TextView source, TextView destination) {
  Text out = L"User: ";
  out += user;
  out += L" | ";
  out += label;
  out += L" | ";
  out += ReplaceControlCharacters(source);
  out += L" ---> ";
  out += ReplaceControlCharacters(destination);
  return out;
}

Text TrimApiText(TextView text) {
  Text trimmed = TrimSpaces(text);
  if (!trimmed.empty()) trimmed.pop_back();
  return trimmed;
}

bool IsAbsoluteLogPath(TextView path) {
  return (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') || (path.size() >= 2 && path[1] == L':');
}

Text AbsoluteLogPath(TextView folder, TextView logfile) {
  if (IsAbsoluteLogPath(logfile)) return Text(logfile);
  Text path(folder);
  path += logfile;
  return path;
}

Text LogLine(TextView timestamp, TextView text) {
  Text line(timestamp);
  line += L' ';
  line += ReplaceDoubleAmpersands(text);
  return line;
}

TextView DeviceOf(TextView path) { return path.substr(0, 2); }

LogFileNames LogFileNamesOf(TextView logfile) {
  const std::size_t slash = logfile.find_last_of(L"\\/");
  const std::size_t start = slash == TextView::npos ? 0 : slash + 1;
  const Text base(logfile.substr(start));
  return {Text(logfile.substr(0, start)), base + L".txt", base + L".old.txt"};
}

Text PathInFolder(TextView folder, TextView name) {
  Text path(folder);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  return path;
}

Text NtPathOf(TextView path) {
  constexpr TextView kLocal = L"\\\\?\\", kDevice = L"\\\\.\\", kUnc = L"\\\\";
  Text nt = L"\\??\\";
  if (path.substr(0, kLocal.size()) == kLocal || path.substr(0, kDevice.size()) == kDevice) {
    nt += path.substr(kLocal.size());
  } else if (path.substr(0, kUnc.size()) == kUnc) {
    nt += L"UNC\\";
    nt += path.substr(kUnc.size());
  } else {
    nt += path;
  }
  return nt;
}

}  // namespace ambrix
