/*
 * Keeps the classes of the formula language and finds their operators by token and their methods
 * by name. The registry's constructor creates int, float, String and void and fills the operator
 * tables of the first three; the parser then takes these classes from the getters and asks the
 * class of a value for its operators and methods. Method lookup goes back to a registry to find
 * base classes by name.
 */
#include "Vsl/_VslRti.h"

#include "Vsl/_vsloperators.h"
#include "Vsl/_vslshortdate.h"
#include "_assert.h"

namespace Vexil::Vsl {

// "ab" gives 97, then 98 ^ 194 = 160, while "ba" gives 165, so order counts. The unsigned cast
// keeps bytes above 127 from spreading their sign into the upper bits.
std::uint32_t vslNameHash(std::string_view name) {
  std::uint32_t h = 0;
  for (const char c : name) h = static_cast<unsigned char>(c) ^ (h << 1);
  return h;
}

VslClassRTI::VslClassRTI() : fMethods(kVslNameBuckets) {}

VslClassRTI::~VslClassRTI() = default;

// Entering a token again replaces its function.
void VslClassRTI::addBinaryOperator(VslLexer::Token token, VslBinaryOperator function) {
  fBinaryOperators.insertOrAssign(token, function);
}

void VslClassRTI::addUnaryOperator(VslLexer::Token token, VslUnaryOperator function) {
  fUnaryOperators.insertOrAssign(token, function);
}

VslBinaryOperator VslClassRTI::getBinaryOperator(VslLexer::Token token) const {
  VslBinaryOperator function = nullptr;
  return fBinaryOperators.find(token, function) ? function : nullptr;
}

VslUnaryOperator VslClassRTI::getUnaryOperator(VslLexer::Token token) const {
  VslUnaryOperator function = nullptr;
  return fUnaryOperators.find(token, function) ? function : nullptr;
}

// Own methods win; then the bases are searched depth first in their listed order, and the first
// match ends the search.
const VslMethodRTI* VslClassRTI::findMethod(const char* name, std::int32_t& offset) const {
  offset = 0;
  if (const VslMethodRTI* own = fMethods.find(name)) return own;
  for (unsigned i = 0; i < fBaseClasses.size(); ++i) {
    const VslBaseClassRTI* baseClassRTI = fBaseClasses.at(i);
    VEXIL_ASSERT(baseClassRTI, "baseClassRTI");
    // Looked up by name at each call, so a base may be registered after the class derived from it.
    const VslClassRTI* base = baseClassRTI->getRegistry()->findClass(baseClassRTI->getName().c_str());
    if (!base) continue;  // an unregistered base is passed over
    std::int32_t baseOffset = 0;
    if (const VslMethodRTI* found = base->findMethod(name, baseOffset)) {
      // Offsets add up along the way: a base at 8 whose own base sits at 4 gives 12.
      offset = baseClassRTI->getOffset() + baseOffset;
      return found;
    }
  }
  return nullptr;
}

VslRTI::VslRTI()
    : m_Classes(std::make_unique<VslNameTable<VslClassRTI>>(kVslNameBuckets)),
      fShortDateFormat(vslDefaultShortDateFormat()) {
  m_IntClassRTI = addClass("int");
  m_IntClassRTI->setName("int");
  m_IntClassRTI->setKind(VslClassRTI::kindInt);
  addIntOperators(*m_IntClassRTI);

  m_FloatClassRTI = addClass("float");
  m_FloatClassRTI->setName("float");
  m_FloatClassRTI->setKind(VslClassRTI::kindFloat);
  addFloatOperators(*m_FloatClassRTI);

  m_StringClassRTI = addClass("String");
  m_StringClassRTI->setName("String");
  m_StringClassRTI->setKind(VslClassRTI::kindString);
  addStringOperators(*m_StringClassRTI);

  // Gets no operators, so the parser reports any operator applied to a void value on its left.
  m_VoidClassRTI = addClass("void");
  m_VoidClassRTI->setName("void");
  m_VoidClassRTI->setKind(VslClassRTI::kindVoid);
}

VslRTI::~VslRTI() = default;

VslNameTable<VslClassRTI>& VslRTI::getClasses() const {
  VEXIL_ASSERT(m_Classes != nullptr, "m_Classes!=0");
  return *m_Classes;
}

VslClassRTI* VslRTI::addClass(const char* name) { return getClasses().insertNew(name ? name : ""); }

VslClassRTI* VslRTI::findClass(const char* name) const { return getClasses().find(name ? name : ""); }

VslClassRTI* VslRTI::getIntClass() const {
  VEXIL_ASSERT(m_IntClassRTI != nullptr, "m_IntClassRTI!=0");
  return m_IntClassRTI;
}

VslClassRTI* VslRTI::getFloatClass() const {
  VEXIL_ASSERT(m_FloatClassRTI != nullptr, "m_FloatClassRTI!=0");
  return m_FloatClassRTI;
}

VslClassRTI* VslRTI::getStringClass() const {
  VEXIL_ASSERT(m_StringClassRTI != nullptr, "m_StringClassRTI!=0");
  return m_StringClassRTI;
}

}  // namespace Vexil::Vsl
