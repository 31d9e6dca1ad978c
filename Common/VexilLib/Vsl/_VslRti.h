// The run-time type registry of the formula language. Every class carries its
// own operator tables, keyed by token code; the parser has no arithmetic of
// its own and looks each operator up in the class of its left operand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Vsl/_vsllexer.h"
#include "Vsl/_vslvalue.h"
#include "_btree.h"
#include "_hashtable.h"
#include "_string.h"
#include "_vector.h"

namespace Vexil::Vsl {

class VslRTI;
class VslRuntimeErrorObserver;

// The left value is operand and result.
using VslBinaryOperator = void (*)(VslRTI& registry, VslRuntimeErrorObserver& observer, VslValue& left,
                                   const VslValue& right);
using VslUnaryOperator = void (*)(VslRTI& registry, VslRuntimeErrorObserver& observer, VslValue& operand);
// A method on an object handle; no class of this system defines one.
using VslMethodFunction = void (*)(VslRTI& registry, VslRuntimeErrorObserver& observer, std::int32_t object,
                                   VslValue& result);

// The bucket count of every name table of the language.
inline constexpr unsigned kVslNameBuckets = 113;
// h = b XOR 2h over the bytes of the name (unsigned 32-bit).
std::uint32_t vslNameHash(std::string_view name);

class VslNamedRTIObject {
public:
  virtual ~VslNamedRTIObject() = default;
  virtual const String::String& getName() const = 0;
};

// Name tables hold their entries by value, keyed by the entry's name.
template <class T>
struct VslNameTraits {
  using Key = std::string_view;
  static std::uint32_t hash(std::string_view name) { return vslNameHash(name); }
  static std::string_view key(const T& entry) {
    const String::String& name = entry.getName();
    return std::string_view(name.c_str(), name.length());
  }
};
template <class T>
using VslNameTable = Containers::Hashtable<T, VslNameTraits<T>>;

class VslMethodRTI : public VslNamedRTIObject {
public:
  VslMethodRTI(VslRTI* registry, const char* name, const char* resultClass, VslMethodFunction function)
      : fFunction(function), fResultClass(resultClass), fName(name), fRegistry(registry) {}
  const String::String& getName() const override { return fName; }
  VslMethodFunction getFunction() const { return fFunction; }
  const String::String& getResultClass() const { return fResultClass; }
  Containers::Vector<String::String>& getParameterClasses() { return fParameterClasses; }
  VslRTI* getRegistry() const { return fRegistry; }

private:
  VslMethodFunction fFunction;
  String::String fResultClass;
  String::String fName;
  Containers::Vector<String::String> fParameterClasses;
  VslRTI* fRegistry;
};

class VslBaseClassRTI {
public:
  VslBaseClassRTI(VslRTI* registry, const char* name, std::int32_t offset)
      : fName(name), fOffset(offset), fRegistry(registry) {}
  virtual ~VslBaseClassRTI() = default;
  const String::String& getName() const { return fName; }
  std::int32_t getOffset() const { return fOffset; }
  VslRTI* getRegistry() const { return fRegistry; }

private:
  String::String fName;
  std::int32_t fOffset;
  VslRTI* fRegistry;
};

class VslClassRTI : public VslNamedRTIObject {
public:
  enum Kind : std::uint8_t { kindOther = 0, kindInt = 1, kindFloat = 2, kindString = 3, kindVoid = 4 };

  VslClassRTI();
  ~VslClassRTI() override;
  VslClassRTI(const VslClassRTI&) = delete;
  VslClassRTI& operator=(const VslClassRTI&) = delete;

  const String::String& getName() const override { return fName; }
  void setName(const char* name) { fName = name; }
  Kind getKind() const { return fKind; }
  void setKind(Kind kind) { fKind = kind; }

  // An existing entry for the token is replaced.
  void addBinaryOperator(VslLexer::Token token, VslBinaryOperator function);
  void addUnaryOperator(VslLexer::Token token, VslUnaryOperator function);
  // Null when the class has none.
  VslBinaryOperator getBinaryOperator(VslLexer::Token token) const;
  VslUnaryOperator getUnaryOperator(VslLexer::Token token) const;

  // Own methods first, then each base class in order (their offsets added).
  // Null with offset 0 when there is none.
  const VslMethodRTI* findMethod(const char* name, std::int32_t& offset) const;

  VslNameTable<VslMethodRTI>& getMethods() { return fMethods; }
  Containers::VectorPtr<VslBaseClassRTI, 1>& getBaseClasses() { return fBaseClasses; }

private:
  String::String fName;
  VslNameTable<VslMethodRTI> fMethods;
  Containers::VectorPtr<VslBaseClassRTI, 1> fBaseClasses;
  Containers::BtreeT<VslLexer::Token, VslUnaryOperator, 10> fUnaryOperators;
  Containers::BtreeT<VslLexer::Token, VslBinaryOperator, 10> fBinaryOperators;
  Kind fKind = kindOther;
};

// A variable of a parser.
class VslVarRTI : public VslNamedRTIObject {
public:
  VslVarRTI() = default;
  const String::String& getName() const override { return fName; }
  void setName(const char* name) { fName = name; }
  VslValue& getValue() { return fValue; }
  const VslValue& getValue() const { return fValue; }

private:
  VslValue fValue;
  String::String fName;
};

class VslRTI {
public:
  // Holds "int", "float", "String" and "void" with their operators.
  VslRTI();
  ~VslRTI();
  VslRTI(const VslRTI&) = delete;
  VslRTI& operator=(const VslRTI&) = delete;

  // A new empty entry (kind 0, no operators, no name yet) in the bucket of
  // the name; an entry of the same name is not looked for.
  VslClassRTI* addClass(const char* name);
  // Of two entries with one name, the newer.
  VslClassRTI* findClass(const char* name) const;

  VslClassRTI* getIntClass() const;
  VslClassRTI* getFloatClass() const;
  VslClassRTI* getStringClass() const;
  VslClassRTI* getVoidClass() const { return m_VoidClassRTI; }

  // The format in which texts compared with dates are read; starts as the
  // process-wide default.
  const std::string& getShortDateFormat() const { return fShortDateFormat; }
  void setShortDateFormat(std::string format) { fShortDateFormat = std::move(format); }

  // The class table (asserted to exist).
  VslNameTable<VslClassRTI>& getClasses() const;
  std::uint32_t classCount() const { return getClasses().size(); }

private:
  std::unique_ptr<VslNameTable<VslClassRTI>> m_Classes;
  VslClassRTI* m_IntClassRTI = nullptr;
  VslClassRTI* m_FloatClassRTI = nullptr;
  VslClassRTI* m_StringClassRTI = nullptr;
  VslClassRTI* m_VoidClassRTI = nullptr;
  std::string fShortDateFormat;
};

}  // namespace Vexil::Vsl
