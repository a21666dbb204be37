// What the settings window edits, apart from the window: the settings as the
// interceptor reads them turned into the window's fields, the fields checked
// and turned back into the values that changed, and those changes carried to
// a second instance of the program that runs with administrator rights.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config_text.h"
#include "protected_folders.h"
#include "settings_texts.h"

namespace settings {

using ambrix::Text;
using ambrix::TextView;

// The fields of the window, as the user sees and edits them.
struct Form {
  bool move = false, copy = false, remove = false, rename = false;  // the intercept digits 1 to 4
  bool donotshow = false, cancelonly = false, logrefused = false, debug = false;
  bool logOn = false;
  bool logUtf8 = false;   // logencoding=utf-8
  bool eventlog = false;  // also the Application event log
  Text logFolder;         // absolute; where <name>.txt is written
  Text logName;           // the log's file name without ".txt"
  Text maxLogSize;
  bool fixedPosition = false;
  Text x, y;
  Text website;
  Text protect;  // the folder trees guarded, separated by ";"; empty: every folder
};

// The field a problem belongs to, for the window to put the focus there.
enum class Field { None, LogFolder, MaxLogSize, X, Y, Website, Protect };

struct Problem {
  Problem() = default;
  Problem(Field f, St t, Text d = Text()) : field(f), text(t), detail(std::move(d)) {}
  Field field = Field::None;
  St text = St::NotSaved;  // what the window says
  Text detail;             // what the text names as %1 (a folder of protect=)
};

// One changed value: a key of the settings file and its new value.
using Change = std::pair<std::string, Text>;

// Whether a text survives the trip through the system's ANSI code page.
using FitsCodePage = bool (*)(TextView text);

// The settings the interceptor takes from these bytes (its own reader's rules,
// `toText` converting a line from the ANSI code page).
template <typename ToText>
ambrix::Settings ReadSettings(const std::string& bytes, ToText&& toText);

// The window's fields for the settings; `appFolder` (ending in a backslash)
// is the folder a relative log path is taken from.
Form FormOf(const ambrix::Settings& s, TextView appFolder);

// The values that differ between the fields as read and as edited, in the
// order of the window, or the first field whose value cannot be saved. A
// changed folder list is also refused when a folder of it is no absolute
// path once `expand` (the window's own environment) has expanded it.
struct Outcome {
  std::vector<Change> changes;
  std::optional<Problem> problem;
};
Outcome ChangesBetween(const Form& read, const Form& edited, FitsCodePage fits, ambrix::ExpandEntry expand,
                       void* context);

// Whether a value may be written for the key: nothing when it may, else the
// problem. The one rule for the window's fields, for what an instance with
// administrator rights receives and for the settings given at installation.
// Of a folder list it refuses a folder that is no absolute path and holds no
// variable (which only the interceptor, for each user, can expand) and one
// with a control character.
std::optional<Problem> CheckValue(std::string_view key, TextView value, FitsCodePage fits);

// The first folder of a protect= value (as given) that the interceptor would
// ignore or that cannot stand in the settings file: with `expand`, one that
// is no absolute path once expanded; without, one that is none and holds no
// "%"; either way, one holding a control character. Nothing when all of them
// are taken.
std::optional<Text> FirstIgnoredFolder(TextView list, ambrix::ExpandEntry expand, void* context);

// The changes as command-line arguments of the instance with administrator
// rights, after the digest of the bytes the window read: "key=<hex of UTF-8>"
// each, so that no value can be read as another argument or option.
std::vector<Text> EncodeChanges(const std::vector<Change>& changes);
// The changes back from those arguments; nothing when any argument is not
// one of a known key, repeats a key or holds a value CheckValue refuses.
std::optional<std::vector<Change>> DecodeChanges(const std::vector<Text>& arguments, FitsCodePage fits);

// A digest of a file's bytes (FNV-1a, 64 bits, as 16 hex digits): whether the
// file is still the one the window read.
Text Digest(std::string_view bytes);

// The smallest and largest size limit of the log, in bytes, and the largest
// fixed position.
inline constexpr int64_t kMinLogSize = 1024;
inline constexpr int64_t kMaxLogSize = 2147483647;
inline constexpr int64_t kMaxPosition = 32767;

template <typename ToText>
ambrix::Settings ReadSettings(const std::string& bytes, ToText&& toText) {
  ambrix::Settings s;
  ambrix::TranslationTable unused;
  ambrix::LineSplitter splitter;
  auto onLine = [&](const std::string& line) {
    if (line.empty() || line.front() == ';') return;
    if (auto kv = ambrix::SplitSettingLine(toText(line))) {
      ambrix::AssignSetting(s, unused, kv->first, kv->second, true);
    }
  };
  splitter.Feed(bytes.data(), bytes.size(), onLine);
  splitter.Finish(onLine);
  return s;
}

}  // namespace settings
