// Values and the type registry.
#include <gtest/gtest.h>

#include "VslTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace registry_tests {

namespace {

using namespace VslTest;

void opA(VslRTI&, VslRuntimeErrorObserver&, VslValue& l, const VslValue&) { l.setInt(l.getClass(), 1); }
void opB(VslRTI&, VslRuntimeErrorObserver&, VslValue& l, const VslValue&) { l.setInt(l.getClass(), 2); }

// Other code can rely on this start state: a VslValue built from a registry alone is a valid int
// operand.
TEST(Registry, FreshValueIsTheIntZero) {
  VslRTI rti;
  const VslValue v(rti);
  EXPECT_EQ(v.getClass(), rti.getIntClass());
  EXPECT_EQ(v.getValue().getType(), PT::Int32);
  EXPECT_EQ(v.getValue().toInt32(), 0);
  EXPECT_TRUE(v.IsIntType());
  EXPECT_FALSE(v.IsFloatType());
}

TEST(Registry, BuiltInClassesAndKinds) {
  VslRTI rti;
  // The other counts in these tests build on these four: the report registry adds Duration and
  // Date to reach 6.
  EXPECT_EQ(rti.classCount(), 4u);
  const struct {
    const char* name;
    VslClassRTI::Kind kind;
  } expected[] = {{"int", VslClassRTI::kindInt},
                  {"float", VslClassRTI::kindFloat},
                  {"String", VslClassRTI::kindString},
                  {"void", VslClassRTI::kindVoid}};
  for (const auto& e : expected) {
    const VslClassRTI* cls = rti.findClass(e.name);
    // Stops the test here, because the checks below dereference cls.
    ASSERT_NE(cls, nullptr) << e.name;
    EXPECT_EQ(cls->getKind(), e.kind) << e.name;
    EXPECT_STREQ(cls->getName().c_str(), e.name);
  }
  EXPECT_EQ(rti.findClass("int"), rti.getIntClass());
  EXPECT_EQ(rti.findClass("Int"), nullptr);  // names are case-sensitive
}

TEST(Registry, HostClassesOnlyWhenRegistered) {
  VslRTI rti;
  EXPECT_EQ(rti.findClass("Duration"), nullptr);
  EXPECT_EQ(rti.findClass("Date"), nullptr);
  // Registering "Date" brings "Duration", which Date - Date needs.
  VslClassRTI* date = registerDateClass(rti);
  EXPECT_EQ(rti.findClass("Date"), date);
  EXPECT_NE(rti.findClass("Duration"), nullptr);
  EXPECT_EQ(date->getKind(), VslClassRTI::kindOther);
  auto report = makeReportRegistry();
  EXPECT_EQ(report->classCount(), 6u);
}

TEST(Registry, NewerClassOfTheSameNameWins) {
  VslRTI rti;
  VslClassRTI* first = rti.addClass("Thing");
  // The argument of addClass does not name the entry; its name stays empty until setName is
  // called.
  first->setName("Thing");
  VslClassRTI* second = rti.addClass("Thing");
  second->setName("Thing");
  EXPECT_NE(first, second);
  EXPECT_EQ(rti.findClass("Thing"), second);
  // The older entry is hidden, not removed: 4 built-in classes plus both Things.
  EXPECT_EQ(rti.classCount(), 6u);
}

TEST(Registry, NewEntryHasNoNameNoKindNoOperators) {
  VslRTI rti;
  const VslClassRTI* cls = rti.addClass("Later");
  EXPECT_STREQ(cls->getName().c_str(), "");
  EXPECT_EQ(cls->getKind(), VslClassRTI::kindOther);
  EXPECT_EQ(cls->getBinaryOperator('+'), nullptr);
  EXPECT_EQ(cls->getUnaryOperator('-'), nullptr);
}

TEST(Registry, SecondOperatorForATokenReplacesTheFirst) {
  VslRTI rti;
  VslClassRTI* cls = rti.addClass("Op");
  cls->addBinaryOperator('*', opA);
  EXPECT_EQ(cls->getBinaryOperator('*'), &opA);
  cls->addBinaryOperator('*', opB);
  EXPECT_EQ(cls->getBinaryOperator('*'), &opB);
  // Registering for one token leaves the others without an operator.
  EXPECT_EQ(cls->getBinaryOperator('+'), nullptr);
}

TEST(Registry, FindMethodFindsNothing) {
  VslRTI rti;
  for (const VslClassRTI* cls : {rti.getIntClass(), rti.getFloatClass(), rti.getStringClass(), rti.getVoidClass()}) {
    // Starts at a value other than 0, so the check below proves that a failed search resets it.
    std::int32_t offset = 99;
    EXPECT_EQ(cls->findMethod("len", offset), nullptr);
    EXPECT_EQ(offset, 0);
  }
}

TEST(Registry, BaseClassesAreSearchedWithTheirOffsets) {
  VslRTI rti;
  VslClassRTI* base = rti.addClass("Base");
  base->setName("Base");
  base->getMethods().insertNew("len", &rti, "len", "int", nullptr);
  VslClassRTI* derived = rti.addClass("Derived");
  derived->setName("Derived");
  // No class of this name is registered. The search has to pass over it and go on to Base, and its
  // offset 4 must not end up in the result.
  derived->getBaseClasses().pushBack(new VslBaseClassRTI(&rti, "Missing", 4));
  derived->getBaseClasses().pushBack(new VslBaseClassRTI(&rti, "Base", 8));
  std::int32_t offset = 0;
  const VslMethodRTI* m = derived->findMethod("len", offset);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->getName().c_str(), "len");
  // The method sits in Base itself, so the offset is just that of Base within Derived.
  EXPECT_EQ(offset, 8);
  derived->getBaseClasses().pushBack(nullptr);
  // Looks for "other" because neither class has it, which makes the search run on to the null
  // entry; "len" could be found in Base before reaching it.
  EXPECT_THROW(derived->findMethod("other", offset), Vexil::Debug::ExAssertFailed);
}

// v is the void variable declared by the fixture. A binary operator is refused at position 1,
// before its right operand is read, a unary one at 2, after its operand.
TEST(Registry, VoidHasNoOperators) {
  VslFixture f;
  EXPECT_EQ(f.eval("v + 1"), "ERR@1:operator + is not defined for type void");
  EXPECT_EQ(f.eval("v = v"), "ERR@1:operator = is not defined for type void");
  EXPECT_EQ(f.eval("-v"), "ERR@2:operator - is not defined for type void");
  EXPECT_EQ(f.eval("typeof v"), "74:void");
}

TEST(Registry, NameHashIsXorOfDoubledHash) {
  // h = b XOR 2h: "ab" -> ('a' << 1) ^ 'b'.
  EXPECT_EQ(vslNameHash(""), 0u);
  EXPECT_EQ(vslNameHash("a"), 97u);
  // 97 doubled is 194, and 194 XOR 98 is 160. The doubling makes order count: "ba" gives 196 XOR
  // 97, which is 165.
  EXPECT_EQ(vslNameHash("ab"), (97u << 1) ^ 98u);
}

TEST(Registry, AssignToItselfChangesNothing) {
  VslRTI rti;
  VslValue v(rti);
  v.setString(rti.getStringClass(), "keep");
  // An assign that cleared the target before copying would lose the text here, as source and
  // target are the same object.
  v.assign(v);
  EXPECT_EQ(v.getClass(), rti.getStringClass());
  EXPECT_STREQ(v.getValue().toString().c_str(), "keep");
}

}  // namespace

}  // namespace registry_tests
