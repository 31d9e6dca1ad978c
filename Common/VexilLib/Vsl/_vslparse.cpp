/*
 * Evaluates a formula while reading it. The descent runs from and/or through comparisons, sums and
 * terms to single factors, and parentheses start again at the top; each level folds further
 * operands into the target value it was given. The parsing methods return false when the current
 * token begins no expression; nothing has been consumed then, and the caller decides whether that
 * is an error. Errors go to the observer's report, which must not return, since the code after it
 * relies on the tested condition.
 */
#include "Vsl/_vslparse.h"

#include <string>

#include "Vsl/_vsloperators.h"
#include "_assert.h"

namespace Vexil::Vsl {

using Tok = VslLexer;

// Counts the nesting of parentheses and one-operand operators, each of which
// costs a fixed share of the call stack.
class VslParser::NestingGuard {
public:
  // The count is raised before the test, so 256 open levels pass and the 257th is refused.
  explicit NestingGuard(VslParser& parser) : fParser(parser) {
    if (++fParser.fDepth > kMaxNesting) fParser.fObserver->report("Expression too complex");
  }
  ~NestingGuard() { --fParser.fDepth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

private:
  VslParser& fParser;
};

namespace {

bool isComparison(VslLexer::Token t) {
  return t == '=' || t == Tok::tkNotEqual || t == Tok::tkLess || t == Tok::tkLessEqual || t == Tok::tkGreater ||
         t == Tok::tkGreaterEqual;
}
bool isSumOperator(VslLexer::Token t) { return t == '+' || t == '-'; }
bool isTermOperator(VslLexer::Token t) { return t == '*' || t == '/'; }

const char* classNameOf(const VslValue& v) {
  VEXIL_ASSERT(v.getClass() != nullptr, "value without a class");
  return v.getClass()->getName().c_str();
}

}  // namespace

VslParser::VslParser(VslInputStream* stream, VslRTI& registry)
    : fRegistry(registry), fVariables(kVslNameBuckets) {
  // Owned from here on, so that nothing leaks when the first token is refused.
  std::unique_ptr<VslInputStream> owned(stream);
  // The observer comes first: the lexer registers with it and may report an error while reading
  // its first token.
  fObserver = std::make_unique<VslRuntimeErrorObserver>();
  fLexer = std::make_unique<VslLexer>(owned.release(), fObserver.get(), vslKeywordCount, vslKeywords);
}

VslParser::~VslParser() = default;

VslVarRTI* VslParser::findVariable(const char* name) const { return fVariables.find(name); }

void VslParser::declareVariable(const char* name, const VslClassRTI* cls, const PolyVar& payload) {
  VEXIL_ASSERT(name != nullptr && cls != nullptr, "variable name and class");
  VslVarRTI* var = findVariable(name);
  // A name already in the table keeps its entry and just gets a new class and payload.
  if (!var) {
    var = fVariables.insertNew(name);
    var->setName(name);
  }
  var->getValue().set(cls, payload);
}

void VslParser::setUnknownVarValueProvider(VslUnknownVarValueProvider* provider) {
  // The pointer is not owned, so the provider must live as long as formulas may ask it. Null makes
  // parseVariableOrCall skip the question.
  fProvider = provider;
  fHasProvider = provider != nullptr;
}

PolyVar VslParser::evaluate() {
  VslValue v(fRegistry);
  parseExpression(v);  // an input that begins no expression leaves the int 0
  return v.getValue();
}

// The words and and or share one level and group from the left: 1 or 0 and 0 is (1 or 0) and 0,
// which gives 0.
bool VslParser::parseExpression(VslValue& target) {
  if (!parseComparison(target)) return false;
  VslValue spare(fRegistry);
  for (;;) {
    const VslLexer::Token op = fLexer->getToken();
    if (op != Tok::tkAnd && op != Tok::tkOr) break;
    if (!target.IsIntType()) fObserver->report("'int' type expression expected on the left side of 'and'/'or'");
    fLexer->next();
    // The right side is computed even when the left one settles the result, because evaluating is
    // the way past its tokens; its errors are reported too.
    if (!parseComparison(spare)) fObserver->report("Expression expected");
    if (!spare.IsIntType()) fObserver->report("'int' type expression expected on the right side of 'and'/'or'");
    if (op == Tok::tkAnd)
      logicalAnd(target, spare);
    else
      logicalOr(target, spare);
  }
  return true;
}

// Serves comparisons, sums and terms alike. 10 - 4 - 3 goes 10, 6, 3; and 3 > 2 > 1 gives 0,
// because the first comparison leaves 1 and 1 > 1 fails.
bool VslParser::parseBinaryLevel(VslValue& target, bool (*isOperator)(VslLexer::Token),
                                 bool (VslParser::*operand)(VslValue&)) {
  if (!(this->*operand)(target)) return false;
  VslValue spare(fRegistry);
  while (isOperator(fLexer->getToken())) {
    // Looked up before next, while the operator's text is still there for the message. The class
    // is asked anew in each round, as a comparison may have turned a float into an int.
    const VslBinaryOperator function = target.getClass() ? target.getClass()->getBinaryOperator(fLexer->getToken()) : nullptr;
    if (!function)
      fObserver->report("operator %s is not defined for type %s", fLexer->getTokenText().c_str(), classNameOf(target));
    fLexer->next();
    if (!(this->*operand)(spare)) fObserver->report("Expression expected");
    function(fRegistry, *fObserver, target, spare);
  }
  return true;
}

bool VslParser::parseComparison(VslValue& target) {
  return parseBinaryLevel(target, isComparison, &VslParser::parseSum);
}

bool VslParser::parseSum(VslValue& target) { return parseBinaryLevel(target, isSumOperator, &VslParser::parseTerm); }

bool VslParser::parseTerm(VslValue& target) {
  return parseBinaryLevel(target, isTermOperator, &VslParser::parseFactor);
}

bool VslParser::parseFactor(VslValue& target) {
  switch (fLexer->getToken()) {
    case '(': {
      NestingGuard nesting(*this);
      fLexer->next();
      if (!parseExpression(target)) fObserver->report("Expression expected after (");
      if (fLexer->getToken() != ')') fObserver->report(") expected");
      fLexer->next();
      return true;
    }
    // Takes a single factor, so -2 * 3 is (-2) * 3, and a second minus nests one level deeper.
    case '-': {
      NestingGuard nesting(*this);
      fLexer->next();
      if (!parseFactor(target)) fObserver->report("Expression expected");
      const VslUnaryOperator function = target.getClass()->getUnaryOperator('-');
      if (!function) fObserver->report("operator %s is not defined for type %s", "-", classNameOf(target));
      function(fRegistry, *fObserver, target);
      return true;
    }
    // Binds as tightly as unary minus: not 2 = 1 is (not 2) = 1 and gives 0.
    case Tok::tkNot: {
      NestingGuard nesting(*this);
      fLexer->next();
      if (!parseFactor(target)) fObserver->report("Expression expected");
      if (!target.IsIntType()) fObserver->report("'int' type expression expected on the right of 'not' or -");
      logicalNot(target);
      return true;
    }
    // The operand is evaluated in full before the class name replaces its value. typeof 1 + 2
    // joins "int" and 2 to "int2".
    case Tok::tkTypeof: {
      NestingGuard nesting(*this);
      fLexer->next();
      if (!parseFactor(target)) fObserver->report("Expression expected");
      const String::String name = target.getClass()->getName();
      target.setString(fRegistry.getStringClass(), name.c_str());
      return true;
    }
    case Tok::tkString:
      target.setString(fRegistry.getStringClass(), fLexer->getIdentifier());
      fLexer->next();
      return true;
    case Tok::tkInteger:
      target.setInt(fRegistry.getIntClass(), fLexer->getIntValue());
      fLexer->next();
      return true;
    case Tok::tkFloat:
      target.setFloat(fRegistry.getFloatClass(), fLexer->getFloatValue());
      fLexer->next();
      return true;
    case Tok::tkIdentifier: {
      // Copied, because next overwrites the lexer's text.
      const std::string name = fLexer->getIdentifier();
      fLexer->next();
      return parseVariableOrCall(name, target);
    }
    default:
      return false;
  }
}

bool VslParser::parseVariableOrCall(const std::string& name, VslValue& target) {
  if (fLexer->getToken() == '.') {
    // A method call needs a declared object; the provider is not asked.
    const VslVarRTI* var = findVariable(name.c_str());
    if (!var) fObserver->report("Identifier unknown: %s", name.c_str());
    if (fLexer->next() != Tok::tkIdentifier) fObserver->report("Method identifier expected");
    const std::string method = fLexer->getIdentifier();
    fLexer->next();
    const VslValue& object = var->getValue();
    // The object's payload serves as an integer handle. findMethod sets the offset that shifts it
    // to the base class owning the method, or 0 for a method of the class itself.
    const std::int32_t handle = vslToInt32(object.getValue());
    std::int32_t offset = 0;
    const VslMethodRTI* found = object.getClass()->findMethod(method.c_str(), offset);
    if (!found) fObserver->report("Undefined %s::%s", classNameOf(object), method.c_str());
    found->getFunction()(fRegistry, *fObserver, handle + offset, target);
    return true;
  }
  // Declared variables come first, so the provider cannot override them.
  if (const VslVarRTI* var = findVariable(name.c_str())) {
    target.assign(var->getValue());
    return true;
  }
  if (fHasProvider && fProvider->getValue(name.c_str(), target)) {
    VEXIL_ASSERT(target.getClass() != nullptr, "provided value without a class");
    return true;
  }
  fObserver->report("Identifier unknown: %s", name.c_str());
}

}  // namespace Vexil::Vsl
