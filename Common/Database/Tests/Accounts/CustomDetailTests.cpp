// Custom details: the comma text of pop-up items, descriptor numbering and
// layout, and values read and written by type.
#include "CommaText.h"
#include "DbCustomDetails.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

// Checks the comma text used for pop-up items, then custom detail descriptors and the account
// values that hang on them. The CustomDetails fixture makes one group with one descriptor list,
// and descr() creates a descriptor, sets its type and items, and appends it. The tests then follow
// a value from setValue() through conversion by the descriptor's type to reading it back, and see
// what is left of it once its descriptor is removed or destroyed.
TEST(CommaText, RoundTrips) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"a"},
      {"a", "b", "c"},
      {"with space", "comma,inside", "quote\"inside", "tab\tinside"},
      {"", "x", ""},
      {"<none>", "Full time", "Part time"},
  };
  // Every list has to survive joining and then splitting. The empty list and the list with one
  // empty item must stay apart, which is why the first gives no text and the second a pair of
  // quotes.
  for (const auto& items : lists) {
    const std::string text = joinCommaText(items);
    EXPECT_EQ(splitCommaText(text), items) << text;
  }
  EXPECT_EQ(joinCommaText({"a b", "c"}), "\"a b\",c");
  EXPECT_EQ(joinCommaText({""}), "\"\"");
  EXPECT_EQ(joinCommaText({}), "");
  // Reading: an unquoted space separates, two commas give an empty item.
  EXPECT_EQ(splitCommaText("  a b,,c "), (std::vector<std::string>{"a", "b", "", "c"}));
  // Inside a quoted item a doubled quote stands for one quote character and the space no longer
  // separates, so the whole text is a single item.
  EXPECT_EQ(splitCommaText("\"say \"\"hi\"\"\""), std::vector<std::string>{"say \"hi\""});
}

class CustomDetails : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    g = newGroup();
    list = new (storage.get()) AccountExtraParamDescrList(g);
  }
  // The descriptor starts in group 0 with no number; after the append it has the list's group and
  // the next number, as the first test checks.
  AccountExtraParamDescr* descr(std::uint8_t type, const char* items = "") {
    auto* d = new (storage.get()) AccountExtraParamDescr(0);
    d->setType(type);
    d->setListItems(items);
    list->append(d);
    return d;
  }

  std::uint32_t g = 0;
  AccountExtraParamDescrList* list = nullptr;
};

TEST_F(CustomDetails, DescriptorsAreNumberedAndLaidOut) {
  EXPECT_EQ(list->layoutWidth(), 420);
  EXPECT_EQ(list->layoutHeight(), 328);
  AccountExtraParamDescr* first = descr(0);
  EXPECT_EQ(first->detailId(), 1u);
  EXPECT_EQ(first->groupId(), g);
  // Removal marks the descriptor deleted and takes it off the list, but the object stays in
  // storage and can still be found by its id.
  list->removeAt(0);
  EXPECT_TRUE(first->isDeleted());
  EXPECT_EQ(list->size(), 0u);
  EXPECT_NE(storage->findObject(first->getId()), nullptr);
  // Number 1 is not given out again although the list is empty. Values can be looked up by this
  // number, so each descriptor needs its own.
  AccountExtraParamDescr* second = descr(0);
  EXPECT_EQ(second->detailId(), 2u);
  descr(1);
  descr(6);
  list->setDefaultLayout();
  // The row follows the position in the list, not the number: descriptors 2, 3 and 4 get the tops
  // 10, 40 and 70.
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list->at(i)->top(), std::int32_t(10 + 30 * i));
    EXPECT_EQ(list->at(i)->labelLeft(), 10);
    EXPECT_EQ(list->at(i)->left(), 150);
    EXPECT_EQ(list->at(i)->height(), 21);
  }
  EXPECT_EQ(list->findById(3), list->at(1));
  EXPECT_EQ(list->findById(1), nullptr);
}

TEST_F(CustomDetails, ValuesByType) {
  auto* params = new (storage.get()) AccountParams(g);
  AccountExtraParamDescr* text = descr(AccountExtraParamDescr::ptString);
  AccountExtraParamDescr* popup = descr(AccountExtraParamDescr::ptPopupList, "\"<none>\",Full,\"Part time\"");
  AccountExtraParamDescr* check = descr(AccountExtraParamDescr::ptCheckBox);
  AccountExtraParamDescr* date = descr(AccountExtraParamDescr::ptDateCalendar);
  AccountExtraParamDescr* number = descr(AccountExtraParamDescr::ptNumeric);
  AccountExtraParamDescr* emptyPopup = descr(AccountExtraParamDescr::ptPopupList);

  // Reading a detail that was never set answers an Empty value instead of failing, both through
  // the params and through the entry list below them.
  EXPECT_EQ(params->getValue(text).getType(), Vexil::Containers::PolyVarType::Empty);
  EXPECT_EQ(params->details().getValue(text->detailId()).getType(), Vexil::Containers::PolyVarType::Empty);
  params->setValue(text, PolyVar("hello"));
  // Setting the same detail again overwrites its entry, so the list still has one.
  params->setValue(text, PolyVar("again"));
  EXPECT_EQ(params->details().size(), 1u);
  EXPECT_STREQ(params->getValue(text).toString().c_str(), "again");

  // A pop-up takes an index counted from 0 and reads back as that item's text: 2 picks the third
  // item. An index outside the items gives empty text.
  params->setValue(popup, PolyVar(2));
  EXPECT_STREQ(params->getValue(popup).toString().c_str(), "Part time");
  params->setValue(popup, PolyVar(-1));
  EXPECT_STREQ(params->getValue(popup).toString().c_str(), "");
  params->setValue(popup, PolyVar(7));  // beyond the items as they are now
  EXPECT_STREQ(params->getValue(popup).toString().c_str(), "");
  // With no items even index 0 lies beyond the end.
  params->setValue(emptyPopup, PolyVar(0));
  EXPECT_STREQ(params->getValue(emptyPopup).toString().c_str(), "");

  params->setValue(check, PolyVar(1));
  EXPECT_EQ(params->getValue(check).getType(), Vexil::Containers::PolyVarType::Bool);
  EXPECT_TRUE(params->getValue(check).toBool());
  // The two levels differ: the entry list returns the stored integer 1, and only the params turn
  // it into a Bool for a check box.
  EXPECT_EQ(params->details().getValue(check).getType(), Vexil::Containers::PolyVarType::Int64);
  EXPECT_EQ(params->details().getValue(check).toInt64(), 1);

  params->setValue(date, PolyVar(GDateTime(2020, 2, 29)));
  EXPECT_EQ(params->getValue(date).toGDateTime(), GDateTime(2020, 2, 29));
  params->setValue(number, PolyVar("2.75"));
  EXPECT_EQ(params->getValue(number->detailId()).toDouble(), 2.75);
  // Text that is no date makes setValue() fail; failureOf() returns the message, so a non-empty
  // result means it failed.
  EXPECT_NE(failureOf([&] { params->setValue(date, PolyVar("x")); }), "");
}

TEST_F(CustomDetails, RemovedAndUnboundEntriesGo) {
  auto* params = new (storage.get()) AccountParams(g);
  AccountExtraParamDescr* kept = descr(0);
  AccountExtraParamDescr* removed = descr(0);
  AccountExtraParamDescr* gone = descr(0);
  for (AccountExtraParamDescr* d : {kept, removed, gone}) params->setValue(d, PolyVar("v"));
  list->removeAt(1);
  // The number is read now because the descriptor is destroyed before the lookup. The second
  // removeAt(1) hits this descriptor, which moved from index 2 to 1 after the first removal.
  const std::uint32_t goneNumber = gone->detailId();
  list->removeAt(1);
  delete gone;
  // An entry whose descriptor no longer resolves is skipped when read.
  EXPECT_EQ(params->details().getValue(goneNumber).getType(), Vexil::Containers::PolyVarType::Empty);
  // Both kinds of leftover go in one pass: the entry whose descriptor is only marked deleted and
  // the one whose descriptor no longer exists. Three entries become one.
  params->removeDeletedValues();
  ASSERT_EQ(params->details().size(), 1u);
  EXPECT_EQ(params->details().at(0).descriptor.get(), kept);

  // Numbers stored as integers by older task nodes become doubles.
  AccountExtraParamDescr* number = descr(AccountExtraParamDescr::ptNumeric);
  AccountExtraParam* entry = params->findValue(number);
  // Writing the integer straight into the entry skips the conversion setValue() would make, which
  // leaves the state that convertNumericValues() has to handle.
  entry->setIntValue(42);
  params->details().convertNumericValues();
  EXPECT_EQ(params->getValue(number).toDouble(), 42.0);
}

}  // namespace
