// Which settings an installer's command line gives and whether each may be
// written (installer/keepsettings/given_settings.h): Setup's switches as
// Setup reads them, the package's EMPTYSETTINGS, and the message that names
// a value refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "given_settings.h"

namespace {

using given::Given;

bool AllFit(ambrix::TextView) { return true; }
bool NoneFits(ambrix::TextView text) { return text.empty(); }

// The changes as "key=value;" each, or "refused: <message>".
std::wstring Outcome(const std::vector<Given>& list, settings::FitsCodePage fits = &AllFit) {
  const given::Checked checked = given::Check(list, fits);
  if (!checked.problem.empty()) return L"refused: " + checked.problem;
  std::wstring out;
  for (const auto& [key, value] : checked.changes) out += std::wstring(key.begin(), key.end()) + L"=" + value + L";";
  return out;
}

TEST(GivenSettings, SetupSwitches) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring outcome;
  } cases[] = {
      {{L"/S"}, L""},
      {{L"/S", L"/INTERCEPT=13", L"/donotshow=on", L"/LogRefused=off"}, L"intercept=13;donotshow=on;logrefused=off;"},
      // Neither Setup's own switches nor what is no setting; an empty value is one.
      {{L"/LOG=C:\\x.log", L"/ALLOWDOWNGRADE", L"/INTERCEPT", L"INTERCEPT=1", L"/NOSUCH=1", L"/INTERCEPT="},
       L"intercept=;"},
      // Everything from /D= on is the installation folder's.
      {{L"/FPX=5", L"/D=C:\\Program", L"Files\\Ambrix", L"/FPY=bad"}, L"fpx=5;"},
      // The last value of a setting given twice; a value with spaces and "=".
      {{L"/FPX=5", L"/WEBSITE=https://intranet.example/a?b=c", L"/LOGFILE=C:\\Activity Logs\\a", L"/fpx=7"},
       L"website=https://intranet.example/a?b=c;logfile=C:\\Activity Logs\\a;fpx=7;"},
      {{L"/EVENTLOG=on", L"/LOGENCODING=utf-8", L"/LOGFILE=\\\\server\\logs\\ambrix"},
       L"eventlog=on;logencoding=utf-8;logfile=\\\\server\\logs\\ambrix;"},
      // Folders to guard as given: the variables for each user's Ambrix to
      // expand, the brackets and the share's backslashes as they are.
      {{L"/PROTECT=D:\\P;%USERPROFILE%\\Docs; \\\\server\\share\\[Fin] ;\\\\?\\C:\\x*"},
       L"protect=D:\\P;%USERPROFILE%\\Docs; \\\\server\\share\\[Fin] ;\\\\?\\C:\\x*;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(given::FromSetupArguments(c.arguments)), c.outcome) << c.arguments.back();
  }
}

TEST(GivenSettings, ValueRefusedNamesItAndWhatTheSettingTakes) {
  struct Case {
    std::wstring argument;
    std::wstring message;
  } cases[] = {
      {L"/INTERCEPT=31", L"/INTERCEPT=31: intercept takes the digits"},
      {L"/DONOTSHOW=yes", L"/DONOTSHOW=yes: donotshow takes on or off."},
      {L"/EVENTLOG=1", L"/EVENTLOG=1: eventlog takes on or off."},
      {L"/LOGENCODING=utf-16", L"/LOGENCODING=utf-16: logencoding takes utf-8 or ansi."},
      {L"/LOGFILE=activity", L"/LOGFILE=activity: logfile takes the absolute path"},
      {L"/MAXLOGFILESIZE=1023", L"/MAXLOGFILESIZE=1023: maxlogfilesize takes a whole number of bytes from 1024"},
      {L"/FPY=-1", L"/FPY=-1: fpy takes a whole number of pixels from 0 to 32767."},
      {L"/WEBSITE=ftp://x/", L"/WEBSITE=ftp://x/: website takes an absolute http:// or https:// address."},
      {L"/PROTECT=D:\\P;C:Relative", L"/PROTECT=D:\\P;C:Relative: protect takes the folders to guard"},
      {L"/PROTECT=D:\\P\tQ", L"/PROTECT=D:\\P\tQ: protect takes the folders to guard"},
  };
  for (const Case& c : cases) {
    const std::wstring outcome = Outcome(given::FromSetupArguments({L"/FPX=5", c.argument, L"/FPY=6"}));
    EXPECT_EQ(outcome.rfind(L"refused: " + c.message, 0), 0u) << outcome;
    EXPECT_NE(outcome.find(L"Nothing was installed or changed."), std::wstring::npos) << outcome;
  }
  // The folder of a list that is refused, by name.
  EXPECT_EQ(Outcome(given::FromSetupArguments({L"/PROTECT=D:\\P;Projects\\x;\\\\server"})),
            L"refused: /PROTECT=D:\\P;Projects\\x;\\\\server: protect takes the folders to guard separated by \";\", "
            L"each an absolute path, where variables are left for each user's Ambrix to expand "
            L"(D:\\Projects;%USERPROFILE%\\Documents;\\\\server\\share\\Finance), or nothing for every folder; "
            L"refused: Projects\\x. Nothing was installed or changed.");
  EXPECT_EQ(Outcome(given::FromSetupArguments({L"/WEBSITE=https://x/"}), &NoneFits),
            L"refused: /WEBSITE=https://x/: the value holds characters that this computer's ANSI code page cannot "
            L"hold. Nothing was installed or changed.");
}

TEST(GivenSettings, EmptySettings) {
  std::vector<Given> list{{L"FPX=5", "fpx", L"5"}};
  EXPECT_EQ(given::AddEmptied(L"LOGFILE, intercept;;protect", list), L"");
  EXPECT_EQ(Outcome(list), L"fpx=5;logfile=;intercept=;protect=;");
  EXPECT_EQ(given::AddEmptied(L"WEBSITE", list), L"");
  EXPECT_EQ(Outcome(list).rfind(L"refused: WEBSITE empty (EMPTYSETTINGS): website takes", 0), 0u);

  list = {{L"FPX=5", "fpx", L"5"}};
  EXPECT_EQ(given::AddEmptied(L"LOGFILE NOSUCH", list),
            L"EMPTYSETTINGS names NOSUCH, which is no setting of Ambrix. Nothing was installed or changed.");
  list = {{L"FPX=5", "fpx", L"5"}};
  EXPECT_EQ(given::AddEmptied(L"fpx", list),
            L"EMPTYSETTINGS names fpx, which is given a value as well. Nothing was installed or changed.");
}

}  // namespace
