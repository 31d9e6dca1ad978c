// The formula language's lexer: turns the bytes of a stream into tokens, one
// token ahead, on demand. Besides the parser, the table reports use it to
// convert formulas between typed and stored form; they rebuild a formula from
// the token texts, so every token text reproduces the token as written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Vsl/_vslerror.h"
#include "Vsl/_vslinput.h"
#include "_string.h"

namespace Vexil::Vsl {

struct VslKeyword;

class VslLexer {
public:
  // One-character tokens carry the code of their character.
  using Token = std::int16_t;
  static constexpr Token tkEnd = -1;
  static constexpr Token tkInvalid = 0;
  static constexpr Token tkGreaterEqual = 128;
  static constexpr Token tkGreater = 129;
  static constexpr Token tkLessEqual = 130;
  static constexpr Token tkLess = 131;
  static constexpr Token tkNotEqual = 132;
  static constexpr Token tkIdentifier = 133;
  static constexpr Token tkString = 134;
  static constexpr Token tkInteger = 135;
  static constexpr Token tkFloat = 136;
  static constexpr Token tkWhile = 256;
  static constexpr Token tkFor = 257;
  static constexpr Token tkTo = 258;
  static constexpr Token tkStep = 259;
  static constexpr Token tkIf = 260;
  static constexpr Token tkThen = 261;
  static constexpr Token tkElse = 262;
  static constexpr Token tkDo = 263;
  static constexpr Token tkAnd = 264;
  static constexpr Token tkOr = 265;
  static constexpr Token tkNot = 266;
  static constexpr Token tkTypeof = 267;
  static constexpr Token tkXor = 268;

  // The longest string literal, in bytes.
  static constexpr int kMaxStringLength = 512;

  // Takes ownership of the stream, registers itself with the observer and
  // reads the first token, so a lexical error there is thrown from here.
  // The keyword table must be in ascending byte order (asserted).
  VslLexer(VslInputStream* stream, VslRuntimeErrorObserver* observer, int keywordCount,
           const VslKeyword* keywords);
  ~VslLexer();
  VslLexer(const VslLexer&) = delete;
  VslLexer& operator=(const VslLexer&) = delete;

  Token getToken() const noexcept { return fToken; }
  Token next();

  // Identifier, keyword or string literal (without its quotes).
  const char* getIdentifier() const noexcept { return fText.c_str(); }
  std::int32_t getIntValue() const noexcept { return fIntValue; }
  double getFloatValue() const noexcept { return fFloatValue; }
  const String::String& getTokenText() const noexcept { return fTokenText; }
  std::int32_t getPosition() const noexcept { return fPosition; }

private:
  void readString();
  void readIdentifier(int first);
  void readNumber(int first);
  Token lookupKeyword(const char* name) const;

  std::unique_ptr<VslInputStream> fStream;
  VslRuntimeErrorObserver* fObserver;
  int fKeywordCount;
  const VslKeyword* fKeywords;
  Token fToken = tkEnd;
  std::int32_t fPosition = 0;
  // Sized to the text: identifiers have no length limit here.
  std::string fText;
  std::int32_t fIntValue = 0;
  double fFloatValue = 0;
  String::String fTokenText;
};

struct VslKeyword {
  const char* name;
  VslLexer::Token code;
};

extern const VslKeyword vslKeywords[];
extern const int vslKeywordCount;

}  // namespace Vexil::Vsl
