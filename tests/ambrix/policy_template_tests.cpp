// The Group Policy templates in installer/policy, read with the system's XML
// parser: well formed, every string and presentation they name is there in
// each language, and they write exactly the values the interceptor reads, of
// a type it takes.
#include <windows.h>

#include <gtest/gtest.h>
#include <msxml2.h>

#include <set>
#include <string>
#include <vector>

#include "core/text/policy_values.h"
#include "test_support.h"
#include "win32_raii.h"

namespace {

// IXMLDOMDocument2, whose identifier the import libraries lack.
constexpr IID kIidXmlDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Ends in a backslash, so a file name or a language folder can be appended directly.
const std::wstring kPolicyFolder = std::wstring(SOURCE_DIR) + L"\\installer\\policy\\";
// Each entry is also a folder name under kPolicyFolder, so a language added here must come with
// its own Ambrix.adml.
const wchar_t* const kLanguages[] = {L"en-US", L"de-DE", L"fr-FR", L"es-ES"};

// Holds COM objects, so COM must be initialised on the thread before construction and stay so
// until after destruction.
class Xml {
public:
  explicit Xml(const std::wstring& path) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDocument2, doc_.put_void()), S_OK);
    // With no document, ok_ stays false and Select returns nothing; the tests stop at their check
    // of ok().
    if (!doc_) return;
    // A synchronous load means the result is final by the time load returns.
    doc_->put_async(VARIANT_FALSE);
    doc_->put_validateOnParse(VARIANT_FALSE);
    doc_->setProperty(raii::unique_bstr(SysAllocString(L"SelectionLanguage")).get(), Text(L"XPath"));
    // XPath 1.0 has no default namespace: an unprefixed element name matches only elements in no
    // namespace. Queries therefore write p: before element names, while plain attributes take no
    // prefix.
    doc_->setProperty(raii::unique_bstr(SysAllocString(L"SelectionNamespaces")).get(),
                      Text(L"xmlns:p='http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions'"));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    doc_->load(Text(path.c_str()), &loaded);
    ok_ = loaded == VARIANT_TRUE;
  }
  bool ok() const { return ok_; }

  // The text of every node the query selects (attributes: their values).
  std::vector<std::wstring> Select(const wchar_t* xpath) const {
    std::vector<std::wstring> out;
    raii::com_ptr<IXMLDOMNodeList> nodes;
    raii::unique_bstr query(SysAllocString(xpath));
    // A query that fails gives the same empty list as one that matches nothing.
    if (!doc_ || doc_->selectNodes(query.get(), nodes.put()) != S_OK) return out;
    for (;;) {
      raii::com_ptr<IXMLDOMNode> node;
      if (nodes->nextNode(node.put()) != S_OK || !node) break;
      // The caller owns the returned BSTR. A null one becomes an empty string, so the list keeps
      // one entry per node.
      BSTR text = nullptr;
      node->get_text(&text);
      raii::unique_bstr owned(text);
      out.emplace_back(text ? text : L"");
    }
    return out;
  }

private:
  // A VARIANT holding a BSTR, freed with it.
  struct Text {
    explicit Text(const wchar_t* s) {
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocString(s);
    }
    ~Text() { VariantClear(&v); }
    // The returned VARIANT is a shallow copy sharing the BSTR, which only the Text frees. A
    // temporary Text lives until the end of the full call expression, long enough for the callee
    // to read it.
    operator VARIANT() const { return v; }
    VARIANT v;
  };
  raii::com_ptr<IXMLDOMDocument2> doc_;
  bool ok_ = false;
};

// "$(string.Name)" -> "Name".
std::wstring Reference(const std::wstring& text, const std::wstring& kind) {
  const std::wstring open = L"$(" + kind + L".";
  // Text of any other form gives an empty string, which callers treat as an error. Empty text
  // already fails the prefix test, so back() is never called on it.
  if (text.rfind(open, 0) != 0 || text.back() != L')') return std::wstring();
  // For "$(string.Name)", open has 9 of the 14 characters, so this takes 14 - 9 - 1 = 4 characters
  // from position 9: "Name".
  return text.substr(open.size(), text.size() - open.size() - 1);
}

// Declared first in each test, so it is destroyed last, after the documents have released their
// interfaces.
struct ComForTheTest {
  ComForTheTest() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComForTheTest() { CoUninitialize(); }
};

}  // namespace

TEST(PolicyTemplates, WriteExactlyTheValuesTheInterceptorReadsOfATypeItTakes) {
  ComForTheTest com;
  const Xml admx(kPolicyFolder + L"Ambrix.admx");
  ASSERT_TRUE(admx.ok()) << "not well formed";
  for (const std::wstring& key : admx.Select(L"//p:policy/@key")) EXPECT_EQ(key, L"Software\\Policies\\Ambrix");

  // What each value name is written as: an on/off policy writes 1 or 0, a
  // decimal element a number, a text element text.
  std::set<std::wstring> written;
  const auto check = [&](const std::wstring& name, const ambrix::PolicyValue& value) {
    written.insert(name);
    // Fresh settings for each call keep one value from affecting the outcome of the next.
    ambrix::Settings settings;
    EXPECT_TRUE(ambrix::ApplyPolicyValue(settings, name, value)) << "the interceptor does not take " << name;
  };
  ambrix::PolicyValue number;
  number.kind = ambrix::PolicyValue::Kind::Number;
  ambrix::PolicyValue text;
  text.text = L"1";
  for (const std::wstring& name : admx.Select(L"//p:policy/@valueName")) {
    // A policy of one value writes what its enabled and disabled states say.
    for (const wchar_t* state : {L"enabledValue", L"disabledValue"}) {
      // For a value name X this gives //p:policy[@valueName='X']/p:enabledValue, to which the
      // decimal or string step is added.
      const std::wstring at = L"//p:policy[@valueName='" + name + L"']/p:" + state;
      const std::vector<std::wstring> numbers = admx.Select((at + L"/p:decimal/@value").c_str());
      const std::vector<std::wstring> texts = admx.Select((at + L"/p:string").c_str());
      // Exactly one value per state also makes texts[0] and numbers[0] below valid. Two policies
      // sharing a value name would add up to 2 and fail here.
      ASSERT_EQ(numbers.size() + texts.size(), 1u) << name << " " << state;
      ambrix::PolicyValue value;
      if (numbers.empty()) {
        value.text = texts[0];
      } else {
        value.kind = ambrix::PolicyValue::Kind::Number;
        value.number = static_cast<uint32_t>(std::stoul(numbers[0]));
      }
      check(name, value);
    }
  }
  for (const std::wstring& name : admx.Select(L"//p:elements/p:decimal/@valueName")) check(name, number);
  for (const std::wstring& name : admx.Select(L"//p:elements/p:text/@valueName")) check(name, text);
  // Other element kinds would write values that the two loops above don't collect, so none may
  // appear.
  EXPECT_EQ(admx.Select(L"//p:elements/*[not(self::p:decimal) and not(self::p:text)]").size(), 0u);

  const std::set<std::wstring> read(ambrix::kPolicySettingNames.begin(), ambrix::kPolicySettingNames.end());
  // Comparing whole sets catches a difference in either direction.
  EXPECT_EQ(written, read) << "a setting the interceptor reads has no policy, or the reverse";
}

TEST(PolicyTemplates, EveryLanguageHasEachStringAndPresentationTheTemplateNames) {
  ComForTheTest com;
  const Xml admx(kPolicyFolder + L"Ambrix.admx");
  ASSERT_TRUE(admx.ok());
  std::set<std::wstring> strings, presentations;
  for (const wchar_t* attribute : {L"//@displayName", L"//@explainText"}) {
    for (const std::wstring& v : admx.Select(attribute)) strings.insert(Reference(v, L"string"));
  }
  for (const std::wstring& v : admx.Select(L"//p:policy/@presentation")) {
    presentations.insert(Reference(v, L"presentation"));
  }
  // Reference returns an empty string for an attribute not written as $(string.Name), so one such
  // attribute leaves an empty entry in the set.
  ASSERT_FALSE(strings.count(L"")) << "an attribute names no string";
  ASSERT_FALSE(presentations.count(L""));

  for (const wchar_t* language : kLanguages) {
    const Xml adml(kPolicyFolder + language + L"\\Ambrix.adml");
    ASSERT_TRUE(adml.ok()) << language << " is not well formed";
    const auto ids = [&](const wchar_t* xpath) {
      const std::vector<std::wstring> all = adml.Select(xpath);
      return std::set<std::wstring>(all.begin(), all.end());
    };
    // Equality is stricter than presence: a string left in a language file after the template
    // stops naming it fails too.
    EXPECT_EQ(ids(L"//p:stringTable/p:string/@id"), strings) << language;
    EXPECT_EQ(ids(L"//p:presentationTable/p:presentation/@id"), presentations) << language;
    for (const std::wstring& name : presentations) {
      // Each element of the policy has its box in the presentation.
      const std::wstring policy = L"//p:policy[@presentation='$(presentation." + name + L")']/p:elements/*/@id";
      const std::wstring shown = L"//p:presentation[@id='" + name + L"']/*/@refId";
      const std::vector<std::wstring> a = admx.Select(policy.c_str()), b = adml.Select(shown.c_str());
      // Sets ignore the order of the boxes. A policy without elements gives an empty set, so its
      // presentation may hold no refId either.
      EXPECT_EQ(std::set<std::wstring>(a.begin(), a.end()), std::set<std::wstring>(b.begin(), b.end()))
          << language << " " << name;
    }
  }
}
