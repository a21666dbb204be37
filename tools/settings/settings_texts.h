// The settings window's texts: keys of the language files beside the
// interceptor ("tr-set-..."; the interceptor's reader passes over them) with
// the English texts the window falls back to. Portable: no Windows header.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "config_text.h"

namespace settings {

enum class St : std::size_t {
  WindowTitle,
  AskGroup,
  AskNote,
  Move,
  Copy,
  Delete,
  Rename,
  DoNotShow,
  DoNotShowNote,
  CancelOnly,
  CancelOnlyNote,
  LogRefused,
  LogRefusedNote,
  LogGroup,
  LogOn,
  LogOnNote,
  LogFolder,
  LogSize,
  LogSizeNote,
  LogUtf8,
  EventLog,
  PositionGroup,
  Centred,
  Fixed,
  PositionNote,
  Debug,
  DebugNote,
  Website,
  WebsiteNote,
  Protect,
  ProtectNote,
  EffectGroup,
  RestartNote,
  RestartExplorer,
  TryIt,
  TryItNote,
  OpenLog,
  Save,
  Close,
  // What the window says.
  Saved,
  NothingChanged,
  NeedsRights,
  ReadOnlyFile,
  NotElevatable,
  RightsDeclined,
  NotSaved,
  TooLarge,
  Utf16,
  Binary,
  Unreadable,
  ChangedOnDisk,
  BadFolder,
  BadSize,
  BadPosition,
  NoPosition,
  BadWebsite,
  BadProtect,
  NotInCodePage,
  Registered,
  NotRegistered,
  NoHandlers,
  RestartAsk,
  RestartDone,
  RestartFailed,
  TryAllowed,
  TryRefused,
  TryNoHook,
  TryFailed,
  LogIsOff,
  SetByPolicy,
  ProtectIgnored,
  Count
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(St::Count);

struct TextEntry {
  const wchar_t* key;      // in the language files
  const wchar_t* english;  // when the language file lacks it
};
extern const std::array<TextEntry, kTextCount> kTexts;

// The window's texts: a language file's values over the English ones. "%1"
// in a text stands for what the window puts there (a path, a reason).
class Texts {
public:
  Texts();
  // Takes the value of a "tr-set-" key; other keys are left alone.
  void Take(ambrix::TextView key, ambrix::TextView value);
  const ambrix::Text& operator[](St id) const { return texts_[static_cast<std::size_t>(id)]; }
  ambrix::Text With(St id, ambrix::TextView inserted) const;

private:
  std::array<ambrix::Text, kTextCount> texts_;
};

}  // namespace settings
