/*
 * Turns setup arguments and a list of settings to empty into checked changes, or into one message
 * saying why nothing is done. FromSetupArguments builds the list of Given, AddEmptied appends to
 * that same list, and Check then judges all of it, so it has to come last. Names pass through
 * KeyOf on the way in, which lets the later steps compare keys exactly.
 */
#include "given_settings.h"

#include <algorithm>

#include "policy_values.h"

namespace given {

namespace {

using namespace std::literals;

// What a setting takes, for the message that refuses a value.
Text Allowed(std::string_view key) {
  if (key == "intercept"sv)
    return L"intercept takes the digits of the operations to confirm, each at most once and in rising order "
           L"(1 move, 2 copy, 3 delete, 4 rename or create: 13 confirms moves and deletions), or nothing";
  if (key == "logfile"sv)
    return L"logfile takes the absolute path of the activity log without \".txt\" "
           L"(C:\\ProgramData\\Ambrix\\Logs\\activity, or \\\\server\\share\\...), or nothing for no log";
  if (key == "maxlogfilesize"sv) return L"maxlogfilesize takes a whole number of bytes from 1024 to 2147483647";
  if (key == "fpx"sv || key == "fpy"sv)
    return Text(key.begin(), key.end()) + L" takes a whole number of pixels from 0 to 32767";
  if (key == "website"sv) return L"website takes an absolute http:// or https:// address";
  if (key == "logencoding"sv) return L"logencoding takes utf-8 or ansi";
  if (key == "protect"sv)
    return L"protect takes the folders to guard separated by \";\", each an absolute path, where variables are left "
           L"for each user's Ambrix to expand (D:\\Projects;%USERPROFILE%\\Documents;\\\\server\\share\\Finance), or "
           L"nothing for every folder";
  // Every key without a branch above is described as a switch, so a new setting of another kind
  // needs its own text here.
  return Text(key.begin(), key.end()) + L" takes on or off";
}

// Why the value may not be written for the key (the settings window's
// rule), or nothing when it may.
std::optional<Text> Refusal(std::string_view key, const Text& value, FitsCodePage fits) {
  const auto problem = settings::CheckValue(key, value, fits);
  if (!problem) return std::nullopt;
  // Tested first because the value's form may be right; the general text of Allowed would not tell
  // the user what to change.
  if (problem->text == settings::St::NotInCodePage)
    return Text(L"the value holds characters that this computer's ANSI code page cannot hold");
  // The folder of a list that is refused, by name.
  if (!problem->detail.empty()) return Allowed(key) + L"; refused: " + problem->detail;
  return Allowed(key);
}

}  // namespace

// The name is matched without regard to ASCII case and returned in the spelling of the table. An
// empty result means no such setting, and both callers test for it.
std::string KeyOf(TextView name) {
  const Text lower = ambrix::ToLowerAscii(name);
  for (const TextView key : ambrix::kPolicySettingNames) {
    if (lower == key) return std::string(key.begin(), key.end());
  }
  return {};
}

std::vector<Given> FromSetupArguments(const std::vector<Text>& arguments) {
  std::vector<Given> given;
  for (const Text& argument : arguments) {
    // Ends the scan: this argument and all that follow it are ignored, even if they look like
    // settings.
    if (argument.rfind(L"/D=", 0) == 0) break;
    const std::size_t equals = argument.find(L'=');
    if (argument.empty() || argument[0] != L'/' || equals == Text::npos) continue;
    // The first equals sign splits the argument, so later ones stay in the value: "/FPX=10" has it
    // at index 4, which gives the name "FPX" and the value "10".
    const std::string key = KeyOf(TextView(argument).substr(1, equals - 1));
    if (!key.empty()) given.push_back({argument, key, argument.substr(equals + 1)});
  }
  return given;
}

// Returns an empty text on success. After a refusal, the names handled before the bad one are
// already in the given list.
Text AddEmptied(TextView list, std::vector<Given>& given) {
  std::size_t start = 0;
  while (start < list.size()) {
    // Separators may be mixed or repeated: in "fpx, fpy" the comma ends the first name, the space
    // then yields an empty one that is skipped, and the last name runs to the end of the list.
    std::size_t end = list.find_first_of(L",; ", start);
    if (end == TextView::npos) end = list.size();
    const TextView name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const std::string key = KeyOf(name);
    if (key.empty())
      return L"EMPTYSETTINGS names " + Text(name) +
             L", which is no setting of Ambrix. Nothing was installed or changed.";
    if (std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.key == key; }))
      return L"EMPTYSETTINGS names " + Text(name) +
             L", which is given a value as well. Nothing was installed or changed.";
    given.push_back({Text(name) + L" empty (EMPTYSETTINGS)", key, Text()});
  }
  return {};
}

// All or nothing: the first refused value clears the changes gathered so far and sets the problem
// text. A value that a later one overrides is still checked.
Checked Check(const std::vector<Given>& given, FitsCodePage fits) {
  Checked checked;
  for (const Given& g : given) {
    if (const auto refusal = Refusal(g.key, g.value, fits)) {
      checked.changes.clear();
      checked.problem = g.name + L": " + *refusal + L". Nothing was installed or changed.";
      return checked;
    }
    auto same = std::find_if(checked.changes.begin(), checked.changes.end(),
                             [&](const Change& c) { return c.first == g.key; });
    // The last value for a key wins and takes its place at the end: fpx=1, fpy=2, fpx=3 leaves
    // fpy=2, fpx=3. Each key thus occurs once in the changes.
    if (same != checked.changes.end()) checked.changes.erase(same);
    checked.changes.emplace_back(g.key, g.value);
  }
  return checked;
}

}  // namespace given
