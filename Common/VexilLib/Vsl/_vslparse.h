// The formula language's parser and evaluator: a recursive descent over the
// lexer's tokens that computes each rule as soon as its operands are read.
// No syntax tree is built; each evaluation reads the text again.
#pragma once

#include <cstdint>
#include <memory>

#include "Vsl/_VslRti.h"
#include "Vsl/_vslerror.h"
#include "Vsl/_vsllexer.h"
#include "Vsl/_vslvalue.h"

namespace Vexil::Vsl {

// Answers names that are not declared, asked at every use.
class VslUnknownVarValueProvider {
public:
  virtual ~VslUnknownVarValueProvider() = default;
  // Fills class and payload and returns true, or returns false for an
  // unknown name. May throw an exception of its own, which passes through.
  virtual bool getValue(const char* name, VslValue& value) = 0;
};

class VslParser {
public:
  // Nesting of parentheses and one-operand operators beyond this is refused
  // with "Expression too complex" (the descent uses the call stack).
  static constexpr int kMaxNesting = 256;

  // Takes ownership of the stream and reads the first token, so a lexical
  // error there is thrown from here. The registry outlives the parser.
  VslParser(VslInputStream* stream, VslRTI& registry);
  ~VslParser();
  VslParser(const VslParser&) = delete;
  VslParser& operator=(const VslParser&) = delete;

  // Replaces class and payload of a variable of that name, or adds one.
  void declareVariable(const char* name, const VslClassRTI* cls, const PolyVar& payload);
  // Cannot be taken back.
  void setUnknownVarValueProvider(VslUnknownVarValueProvider* provider);

  // Computes the expression from the current token and returns its payload.
  // Empty input or a first token that begins no expression gives the int 0.
  PolyVar evaluate();

private:
  class NestingGuard;

  bool parseExpression(VslValue& target);
  bool parseComparison(VslValue& target);
  bool parseSum(VslValue& target);
  bool parseTerm(VslValue& target);
  bool parseFactor(VslValue& target);
  bool parseVariableOrCall(const std::string& name, VslValue& target);
  // One left-associative level: `isOperator` tells its tokens, `operand` parses the tighter level.
  bool parseBinaryLevel(VslValue& target, bool (*isOperator)(VslLexer::Token),
                        bool (VslParser::*operand)(VslValue&));
  VslVarRTI* findVariable(const char* name) const;

  std::unique_ptr<VslRuntimeErrorObserver> fObserver;
  std::unique_ptr<VslLexer> fLexer;
  VslRTI& fRegistry;
  VslNameTable<VslVarRTI> fVariables;
  VslUnknownVarValueProvider* fProvider = nullptr;
  bool fHasProvider = false;
  int fDepth = 0;
};

}  // namespace Vexil::Vsl
