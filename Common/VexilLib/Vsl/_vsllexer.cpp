/*
 * Splits a formula into tokens, one for each call of next, reading single bytes and stepping back
 * by at most one. The constructor attaches the lexer to the error observer and reads the first
 * token, so one is current from the start. Each scan records its position first, then sets the
 * token code, and the read helpers fill in the text and value that go with it. Errors go to the
 * observer, which throws with that position. Stream, observer and keyword table are held by
 * pointer and must outlive the lexer.
 */
#include "Vsl/_vsllexer.h"

#include <charconv>
#include <cstring>

#include "_assert.h"

namespace Vexil::Vsl {

// Keep this in strcmp order, as lookupKeyword searches it by halves. Matching is case-sensitive,
// so "And" is an identifier.
const VslKeyword vslKeywords[] = {
    {"and", VslLexer::tkAnd},   {"do", VslLexer::tkDo},         {"else", VslLexer::tkElse},
    {"for", VslLexer::tkFor},   {"if", VslLexer::tkIf},         {"not", VslLexer::tkNot},
    {"or", VslLexer::tkOr},     {"step", VslLexer::tkStep},     {"then", VslLexer::tkThen},
    {"to", VslLexer::tkTo},     {"typeof", VslLexer::tkTypeof}, {"while", VslLexer::tkWhile},
    {"xor", VslLexer::tkXor},
};
const int vslKeywordCount = static_cast<int>(sizeof vslKeywords / sizeof vslKeywords[0]);

namespace {

// Explicit ASCII sets: the C classification functions follow the locale.
bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// An underscore does not count, so it may continue a name but not begin one.
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

VslLexer::VslLexer(VslInputStream* stream, VslRuntimeErrorObserver* observer, int keywordCount,
                   const VslKeyword* keywords)
    : fStream(stream), fObserver(observer), fKeywordCount(keywordCount), fKeywords(keywords) {
  VEXIL_ASSERT(fStream != nullptr && fObserver != nullptr, "stream and observer");
  // Must come before next(), so that an error in the first token is reported with this lexer's
  // position.
  fObserver->setLexer(this);
  // The strict comparison rules out duplicates as well as disorder. Writing i + 1 < count makes an
  // empty table pass without a comparison.
  for (int i = 0; i + 1 < fKeywordCount; ++i)
    VEXIL_ASSERT(std::strcmp(fKeywords[i].name, fKeywords[i + 1].name) < 0, "keyword table not sorted");
  next();
}

VslLexer::~VslLexer() {
  // Another lexer may have attached itself to the same observer since; its registration must stay.
  if (fObserver && fObserver->getLexer() == this) fObserver->setLexer(nullptr);
}

VslLexer::Token VslLexer::next() {
  fPosition = fStream->tell();
  int c = fStream->get();
  for (;;) {
    if (c == '/') {
      const int second = fStream->get();
      if (second != '/') {
        // At the end get() has not moved, so stepping back would return to the slash itself and
        // deliver it again on every call.
        if (second != -1) fStream->unget();
        fTokenText = "/";
        return fToken = '/';
      }
      // A comment runs to a carriage return or the end; a line feed alone does not end it.
      do c = fStream->get();
      while (c != '\r' && c != -1);
      // c now holds the carriage return, which is skipped as a blank, or -1, which leaves the
      // loop.
      continue;
    }
    if (!isBlank(c)) break;
    c = fStream->get();
  }

  if (c == -1) return fToken = tkEnd;  // the token text stays as it was

  switch (c) {
    case '"':
      readString();
      return fToken = tkString;
    case '(': case ')': case '*': case '+': case ',': case '-': case '.':
    case ';': case '=': case '{': case '}': {
      // These characters are their own token codes, which is why operator tables can be keyed by
      // '+' or '='.
      const char ch = static_cast<char>(c);
      fTokenText = String::String(&ch, 1);
      return fToken = static_cast<Token>(c);
    }
    case '<': {
      const int n = fStream->get();
      if (n == '=') { fTokenText = "<="; return fToken = tkLessEqual; }
      if (n == '>') { fTokenText = "<>"; return fToken = tkNotEqual; }
      // Longer operators are tried first. In "a<b" the "b" has been read already and must go back
      // for the next token.
      if (n != -1) fStream->unget();
      fTokenText = "<";
      return fToken = tkLess;
    }
    case '>': {
      const int n = fStream->get();
      if (n == '=') { fTokenText = ">="; return fToken = tkGreaterEqual; }
      if (n != -1) fStream->unget();
      fTokenText = ">";
      return fToken = tkGreater;
    }
    default:
      break;
  }
  if (isLetter(c)) {
    readIdentifier(c);
    return fToken;
  }
  if (isDigit(c)) {
    readNumber(c);
    return fToken;
  }
  // Set before the report, because that throws.
  fToken = tkInvalid;
  fObserver->report("Invalid symbol");
}

void VslLexer::readString() {
  fText.clear();
  for (;;) {
    const int c = fStream->get();
    // There are no escapes: a backslash is an ordinary byte and the next quote ends the string.
    if (c == '"' || c == -1) break;  // an unterminated string runs to the end
    // Checked before appending, so a string of exactly kMaxStringLength bytes is still accepted.
    if (static_cast<int>(fText.size()) >= kMaxStringLength) fObserver->report("String too long");
    fText.push_back(static_cast<char>(c));
  }
  // The token text gets both quotes, even when the closing one was missing, while fText holds the
  // bare content.
  std::string quoted;
  quoted.reserve(fText.size() + 2);
  quoted += '"';
  quoted += fText;
  quoted += '"';
  fTokenText = String::String(quoted.data(), static_cast<int>(quoted.size()));
}

void VslLexer::readIdentifier(int first) {
  fText.assign(1, static_cast<char>(first));
  int c;
  while ((c = fStream->get()) != -1 && (isLetter(c) || isDigit(c) || c == '_')) fText.push_back(static_cast<char>(c));
  if (c != -1) fStream->unget();
  fTokenText = String::String(fText.data(), static_cast<int>(fText.size()));
  // Looked up only once the whole word is read, so "order" is not taken for "or".
  fToken = lookupKeyword(fText.c_str());
}

// With the 13 keywords above, "if" is compared with "or", then "else", then found. An empty table
// starts with high at -1 and yields tkIdentifier.
VslLexer::Token VslLexer::lookupKeyword(const char* name) const {
  int low = 0, high = fKeywordCount - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int cmp = std::strcmp(name, fKeywords[middle].name);
    if (cmp > 0)
      low = middle + 1;
    else if (cmp < 0)
      high = middle - 1;
    else
      return fKeywords[middle].code;
  }
  return tkIdentifier;
}

// Takes neither sign nor exponent: "-5" is a minus and a 5, and "1e3" is the integer 1 followed by
// the name "e3".
void VslLexer::readNumber(int first) {
  std::string text(1, static_cast<char>(first));
  // The integer part wraps modulo 2^32 and is read back as a signed 32-bit value.
  std::uint32_t integer = static_cast<std::uint32_t>(first - '0');
  // Once set, digits no longer reach the integer part: "1.2.3" keeps 1 and the last fraction 3,
  // giving 1.3.
  bool isFloat = false;
  // Digits of the fraction after the last point: each point starts it anew.
  std::string fraction;
  int c;
  while ((c = fStream->get()) != -1 && (isDigit(c) || c == '.')) {
    text.push_back(static_cast<char>(c));
    if (c == '.') {
      isFloat = true;
      fraction.clear();
    } else if (isFloat) {
      fraction.push_back(static_cast<char>(c));
    } else {
      // Unsigned arithmetic makes the wrap well defined: 4294967297 becomes 1.
      integer = integer * 10u + static_cast<std::uint32_t>(c - '0');
    }
  }
  if (c != -1) fStream->unget();
  fTokenText = String::String(text.data(), static_cast<int>(text.size()));
  fIntValue = static_cast<std::int32_t>(integer);
  if (!isFloat) {
    fToken = tkInteger;
    return;
  }
  fToken = tkFloat;
  // The fraction is read from its digits (locale-free, correctly rounded), so
  // hundreds of digits cannot turn into inf / inf.
  double fractionValue = 0;
  // "5." has no fraction digits and stays 5.0, but is still a tkFloat.
  if (!fraction.empty()) {
    const std::string digits = "0." + fraction;
    std::from_chars(digits.data(), digits.data() + digits.size(), fractionValue);
  }
  fFloatValue = static_cast<double>(fIntValue) + fractionValue;
}

}  // namespace Vexil::Vsl
