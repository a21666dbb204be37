#include "pattern.h"

#include <cstddef>
#include <vector>

namespace ambrix {

namespace {

struct Token {
  enum Kind { Literal, AnyOne, AnyRun, Digit, List } kind;
  wchar_t ch = 0;         // Literal
  std::size_t first = 0;  // List: [first, last) range of pattern characters after "[" / "[!"
  std::size_t last = 0;
  bool negated = false;
};

// Splits the pattern into tokens; false when it is invalid.
bool Tokenize(std::wstring_view p, std::vector<Token>* out) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const wchar_t c = p[i];
    Token t{Token::Literal};
    if (c == L'?') t.kind = Token::AnyOne;
    else if (c == L'*') t.kind = Token::AnyRun;
    else if (c == L'#') t.kind = Token::Digit;
    else if (c == L'[') {
      std::size_t j = i + 1;
      t.kind = Token::List;
      if (j < p.size() && p[j] == L'!') {
        t.negated = true;
        ++j;
      }
      const std::size_t close = p.find(L']', j);
      if (close == std::wstring_view::npos) return false;
      t.first = j;
      t.last = close;
      // A hyphen between two characters is a range, low end first.
      for (std::size_t k = j; k < close; ++k) {
        if (p[k] == L'-' && k > j && k + 1 < close && p[k - 1] > p[k + 1]) return false;
      }
      i = close;
    } else {
      t.ch = c;
    }
    if (out) out->push_back(t);
  }
  return true;
}

// An empty list "[]" matches no character; "[!]" matches any one character.
bool InList(std::wstring_view p, const Token& t, wchar_t c) {
  bool found = false;
  for (std::size_t k = t.first; k < t.last && !found; ++k) {
    if (k + 2 < t.last && p[k + 1] == L'-') {
      found = c >= p[k] && c <= p[k + 2];
      k += 2;
    } else {
      found = p[k] == c;
    }
  }
  return found != t.negated;
}

bool MatchesOne(std::wstring_view p, const Token& t, wchar_t c) {
  switch (t.kind) {
    case Token::Literal:
      return t.ch == c;
    case Token::AnyOne:
      return true;
    case Token::Digit:
      return c >= L'0' && c <= L'9';
    case Token::List:
      return InList(p, t, c);
    case Token::AnyRun:
      break;
  }
  return false;
}

}  // namespace

bool IsValidPattern(std::wstring_view pattern) { return Tokenize(pattern, nullptr); }

bool MatchesPattern(std::wstring_view text, std::wstring_view pattern) {
  std::vector<Token> tokens;
  if (!Tokenize(pattern, &tokens)) return false;
  // Classic single-backtrack wildcard match: O(text x pattern) at worst,
  // without recursion, whatever the number of stars.
  std::size_t ti = 0, pi = 0;
  std::size_t starToken = std::wstring_view::npos, starText = 0;
  while (ti < text.size()) {
    if (pi < tokens.size() && tokens[pi].kind == Token::AnyRun) {
      starToken = pi++;
      starText = ti;
    } else if (pi < tokens.size() && MatchesOne(pattern, tokens[pi], text[ti])) {
      ++pi;
      ++ti;
    } else if (starToken != std::wstring_view::npos) {
      pi = starToken + 1;
      ti = ++starText;
    } else {
      return false;
    }
  }
  while (pi < tokens.size() && tokens[pi].kind == Token::AnyRun) ++pi;
  return pi == tokens.size();
}

}  // namespace ambrix
