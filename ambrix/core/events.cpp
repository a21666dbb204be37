#include "events.h"

#include <sddl.h>

#include "ambrix_events.h"
#include "seams.h"
#include "win32_raii.h"

namespace ambrix {

namespace {

// The user of the thread (its impersonation token, else the process's) as
// DOMAIN\name, and the user's SID, which the event carries as well; once per
// thread state. A name the system cannot look up is given as the SID's text.
void FillEventUser(InterceptorState& state) {
  if (!state.EventUserName.empty()) return;
  HANDLE opened = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
    state.EventUserName = L"Unknown";
    return;
  }
  raii::unique_handle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) {
    state.EventUserName = L"Unknown";
    return;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  state.EventUserSid.assign(bytes, bytes + GetLengthSid(sid));
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    state.EventUserName = Text(domain) + L"\\" + name;
    return;
  }
  LPWSTR text = nullptr;
  if (ConvertSidToStringSidW(sid, &text)) {
    state.EventUserName = text;
    LocalFree(text);
  } else {
    state.EventUserName = L"Unknown";
  }
}

// The file name of the program that asks (this process's).
const Text& ProgramName(InterceptorState& state) {
  if (state.ProgramName.empty()) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const Text full(path, n < MAX_PATH ? n : 0);
    const auto slash = full.find_last_of(L"\\/");
    state.ProgramName = slash == Text::npos ? full : full.substr(slash + 1);
    if (state.ProgramName.empty()) state.ProgramName = L"Unknown";
  }
  return state.ProgramName;
}

}  // namespace

void ReportOperationEvent(InterceptorState& state, TextView label, TextView source, TextView destination,
                          bool refused) {
  if (!state.settings.eventlog) return;
  FillEventUser(state);
  const Text strings[] = {Text(label), Text(source), Text(destination), state.EventUserName, ProgramName(state)};
  LPCWSTR insertions[5];
  for (int i = 0; i < 5; ++i) insertions[i] = strings[i].c_str();
  const PSID sid = state.EventUserSid.empty() ? nullptr : state.EventUserSid.data();
  const WORD type = refused ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
  const DWORD id = refused ? AMBRIX_EVENT_REFUSED : AMBRIX_EVENT_OPERATION;
  if (const EventReport planted = CurrentSeams().reportEvent) {
    planted(nullptr, type, 0, id, sid, 5, 0, insertions, nullptr);
    return;
  }
  // Opened for each report: nothing is left open when the component goes,
  // and a report costs about what a line of the text log does.
  HANDLE eventSource = RegisterEventSourceW(nullptr, L"Ambrix");
  if (!eventSource) return;
  ReportEventW(eventSource, type, 0, id, sid, 5, 0, insertions, nullptr);
  DeregisterEventSource(eventSource);
}

}  // namespace ambrix
