/*
 * Carries out a parsed registrar script on the registry, writing its tree of entries or taking it
 * away. A RootResolver turns each root into a base key and a path, then Writer or Remover walks
 * the entries depth first, naming keys by their path below that base. Writer stops at the first
 * failure and notes in the RegistrationJournal what Rollback needs to undo its new keys and
 * values; Remover carries on and keeps the first failure. Names and texts come as UTF-8 and must
 * convert exactly to UTF-16, or their entry fails.
 */
#include "registrar.h"

#include <utility>

#include "../text/ansi_convert.h"
#include "../win32_raii.h"
#include "registry.h"

namespace registrar {

using script::Entry;
using script::Removal;
using script::Value;

namespace {

HRESULT FromStatus(LSTATUS rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

// An empty parent means the base key itself, so the name then stands alone: a path must not begin
// with a backslash.
std::wstring Join(const std::wstring& parent, const std::wstring& name) {
  return parent.empty() ? name : parent + L"\\" + name;
}

// The data of one value as the registry stores it.
struct RegData {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

bool ToRegData(const Value& v, RegData& out) {
  if (v.type == Value::Type::Number) {
    out.type = REG_DWORD;
    const DWORD n = v.number;
    out.bytes.assign(reinterpret_cast<const BYTE*>(&n), reinterpret_cast<const BYTE*>(&n) + sizeof n);
    return true;
  }
  std::wstring text;
  if (!text::ToWideExact(v.text, text)) return false;
  out.type = REG_SZ;
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  // The size counts the terminating null, as REG_SZ data should: "ab" is stored as 3 characters, 6
  // bytes.
  out.bytes.assign(p, p + (text.size() + 1) * sizeof(wchar_t));
  return true;
}

// Reads a value's current data for the journal; false when it is not there.
bool ReadValue(HKEY key, const wchar_t* name, RegData& out) {
  DWORD size = 0;
  LSTATUS rc = RegQueryValueExW(key, name, nullptr, &out.type, nullptr, &size);
  // The call above only asks for the size. The value may grow before it is read; ERROR_MORE_DATA
  // then comes with the new size and the read is tried again, 4 times at most. After a good read
  // the buffer is cut to the size really returned.
  for (int attempt = 0; attempt < 4 && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA); ++attempt) {
    out.bytes.resize(size);
    rc = RegQueryValueExW(key, name, nullptr, &out.type, out.bytes.empty() ? nullptr : out.bytes.data(), &size);
    if (rc == ERROR_SUCCESS) {
      out.bytes.resize(size);
      return true;
    }
  }
  return false;
}

class Writer {
public:
  explicit Writer(RegistrationJournal& journal) : journal_(journal) {}

  HRESULT Entries(HKEY base, const std::wstring& parent, bool parentIsNew, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      if (HRESULT hr = One(base, parent, parentIsNew, e); FAILED(hr)) return hr;
    }
    return S_OK;
  }

private:
  HRESULT One(HKEY base, const std::wstring& parent, bool parentIsNew, const Entry& e) {
    std::wstring name;
    if (!text::ToWideExact(e.name, name)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    if (e.namedValue) return SetValue(base, parent, parentIsNew, name.c_str(), e.value);

    const std::wstring path = Join(parent, name);
    if (e.removal == Removal::Always) {
      // The old tree goes first, so the key created below starts empty and, under a parent that
      // was already there, counts as new for the journal.
      if (LSTATUS rc = DeleteTree(base, path.c_str()); rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    raii::unique_hkey key;
    DWORD disposition = 0;
    const LSTATUS rc = RegCreateKeyExW(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE,
                                       nullptr, key.put(), &disposition);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    key.reset();
    // Only the topmost new key is noted, since Rollback deletes it with its whole tree. If A
    // exists and the script adds A\B\C, B is noted and passes isNew down as true; C is new as well
    // but is not noted, because its parentIsNew is true.
    const bool isNew = parentIsNew || disposition == REG_CREATED_NEW_KEY;
    if (disposition == REG_CREATED_NEW_KEY && !parentIsNew) journal_.KeyCreated(base, path);
    if (e.value.type != Value::Type::None) {
      if (HRESULT hr = SetValue(base, path, isNew, nullptr, e.value); FAILED(hr)) return hr;
    }
    return Entries(base, path, isNew, e.children);
  }

  // Sets the default value (name null) or a named value of the key at path.
  HRESULT SetValue(HKEY base, const std::wstring& path, bool keyIsNew, const wchar_t* name, const Value& v) {
    RegData data;
    if (!ToRegData(v, data)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    raii::unique_hkey key;
    LSTATUS rc = RegOpenKeyExW(base, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    // A value in a key made by this run needs no note, as it goes with the key. Otherwise the old
    // data is noted before the write, which would overwrite it.
    if (!keyIsNew) {
      RegData old;
      const bool existed = ReadValue(key.get(), name, old);
      journal_.ValueReplaced(base, path, name ? name : L"", existed, old.type, std::move(old.bytes));
    }
    rc = RegSetValueExW(key.get(), name, 0, data.type, data.bytes.data(), static_cast<DWORD>(data.bytes.size()));
    return FromStatus(rc);
  }

  RegistrationJournal& journal_;
};

// Nothing left in the key but perhaps its default value.
bool IsEmptyKey(HKEY key) {
  DWORD subkeys = 0, values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return false;
  }
  if (subkeys != 0) return false;
  if (values == 0) return true;
  // A single value counts as nothing left only if it is the default one, which the empty name asks
  // for; a single named value keeps the key.
  return values == 1 && RegQueryValueExW(key, L"", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

class Remover {
public:
  // Goes through every entry and keeps the first failure.
  HRESULT Entries(HKEY base, const std::wstring& parent, const std::vector<Entry>& entries) {
    HRESULT first = S_OK;
    for (const Entry& e : entries) {
      const HRESULT hr = One(base, parent, e);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
  }

  // One entry and everything below it.
  HRESULT One(HKEY base, const std::wstring& parent, const Entry& e) {
    std::wstring name;
    if (!text::ToWideExact(e.name, name)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    if (e.namedValue) {
      raii::unique_hkey key;
      LSTATUS rc = RegOpenKeyExW(base, parent.c_str(), 0, KEY_SET_VALUE, key.put());
      // The value belongs to the parent key. If either that key or the value is missing, rc says
      // not found and the removal counts as done.
      if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.get(), name.c_str());
      return IsNotFound(rc) ? S_OK : FromStatus(rc);
    }
    const std::wstring path = Join(parent, name);
    if (e.removal == Removal::Always) return FromStatus(DeleteTree(base, path.c_str()));

    {
      // Opened just to see whether the key exists, which spares the walk below a missing one. The
      // block closes the handle before anything is deleted.
      raii::unique_hkey key;
      const LSTATUS rc = RegOpenKeyExW(base, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
      if (IsNotFound(rc)) return S_OK;  // nothing of it, nor below it, is there
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    // Children go first, so that a key emptied by their removal can be deleted after them. A key
    // marked Never has its children handled too but stays itself.
    HRESULT hr = Entries(base, path, e.children);
    if (e.removal == Removal::WhenEmpty) {
      raii::unique_hkey key;
      LSTATUS rc = RegOpenKeyExW(base, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
      if (rc == ERROR_SUCCESS && IsEmptyKey(key.get())) {
        key.reset();
        rc = RegDeleteKeyW(base, path.c_str());
      }
      // A failure to delete the key itself is reported only when nothing below it has failed
      // already.
      if (!IsNotFound(rc) && rc != ERROR_SUCCESS && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
    }
    return hr;
  }
};

}  // namespace

// The real roots have an empty path, so a script's top entries land directly under them. A value
// outside the enum gives a null base, which the callers below treat as E_INVALIDARG.
RootMapping RealRoot(script::RootKey root, void*) {
  switch (root) {
    case script::RootKey::ClassesRoot:
      return {HKEY_CLASSES_ROOT, L""};
    case script::RootKey::CurrentUser:
      return {HKEY_CURRENT_USER, L""};
    case script::RootKey::LocalMachine:
      return {HKEY_LOCAL_MACHINE, L""};
    case script::RootKey::Users:
      return {HKEY_USERS, L""};
    case script::RootKey::CurrentConfig:
      return {HKEY_CURRENT_CONFIG, L""};
  }
  return {nullptr, L""};
}

void RegistrationJournal::KeyCreated(HKEY base, const std::wstring& path) {
  Step s;
  s.key = true;
  s.base = base;
  s.path = path;
  steps_.push_back(std::move(s));
}

void RegistrationJournal::ValueReplaced(HKEY base, const std::wstring& path, const std::wstring& name, bool existed,
                                        DWORD type, std::vector<BYTE> data) {
  Step s;
  s.key = false;
  s.base = base;
  s.path = path;
  s.name = name;
  s.existed = existed;
  s.type = type;
  s.data = std::move(data);
  steps_.push_back(std::move(s));
}

// Steps are undone from last to first, so a value written twice ends with its oldest data: going
// from 1 to 2 to 3 notes 1 and then 2, and undoing puts back 2 and then 1. The steps are cleared
// at the end, so a second call does nothing; RegisterServer relies on this when it rolls back
// after RegisterScript has done so.
void RegistrationJournal::Rollback() {
  // Taking back is best effort: a step that fails does not stop the others.
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->key) {
      DeleteTree(it->base, it->path.c_str());
      continue;
    }
    raii::unique_hkey key;
    if (RegOpenKeyExW(it->base, it->path.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) continue;
    // An empty name is how SetValue notes the default value.
    const wchar_t* name = it->name.empty() ? nullptr : it->name.c_str();
    if (it->existed) {
      RegSetValueExW(key.get(), name, 0, it->type, it->data.empty() ? nullptr : it->data.data(),
                     static_cast<DWORD>(it->data.size()));
    } else {
      RegDeleteValueW(key.get(), name);
    }
  }
  steps_.clear();
}

HRESULT RegisterScript(const script::Script& script, RootResolver resolve, void* context,
                       RegistrationJournal& journal) {
  Writer writer(journal);
  for (const auto& root : script.roots) {
    const RootMapping m = resolve(root.key, context);
    if (!m.base) {
      journal.Rollback();
      return E_INVALIDARG;
    }
    if (HRESULT hr = writer.Entries(m.base, m.path, false, root.entries); FAILED(hr)) {
      // RegisterServer passes one journal for all its classes, so this also takes back the scripts
      // applied before this one.
      journal.Rollback();
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterScript(const script::Script& script, RootResolver resolve, void* context, EntryFilter take) {
  HRESULT first = S_OK;
  Remover remover;
  for (const auto& root : script.roots) {
    const RootMapping m = resolve(root.key, context);
    if (!m.base) {
      // A root that cannot be resolved is kept as a failure, yet the other roots are still worked
      // through.
      if (SUCCEEDED(first)) first = E_INVALIDARG;
      continue;
    }
    for (const Entry& e : root.entries) {
      if (take && !take(root.key, e.name)) continue;
      const HRESULT hr = remover.One(m.base, m.path, e);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
  }
  return first;
}

HRESULT ParseScript(const std::string& text, const std::wstring& modulePath, script::Script& out) {
  std::string module;
  // The path goes into UTF-8 script text, so it must be UTF-8 too; one that does not convert
  // exactly is refused, not registered in an altered form.
  if (!text::ToUtf8Exact(modulePath, module)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  script::ParseResult parsed = script::Parse(text, {{"MODULE", module}});
  // The parser's line and message are dropped here, and out is left untouched.
  if (!parsed.ok) return kScriptRejected;
  out = std::move(parsed.script);
  return S_OK;
}

}  // namespace registrar
