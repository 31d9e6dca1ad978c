// Shared lists and their records: defaults of the constructors compiled
// here, what their destructors delete and leave, the display texts and the
// order in which the visitors stream their texts.
#include <gtest/gtest.h>

#include <string>

#include "CustomDetails.h"
#include "DbGrades.h"
#include "DbTimesheet.h"
#include "Database/Tests/Support/ModelStorage.h"
#include "DbTimesheet.h"
#include "SharedLists.h"
#include "_OdbTransferStream.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace shared_list_tests {

namespace {

using Vexil::Odb::OdbObject;

std::string text(const Vexil::String::String& s) { return std::string(s.c_str(), s.length()); }

class SharedListTest : public ::testing::Test {
protected:
  ModelTest::ModelStorage storage;
  // Initialised from storage, so it has to stay declared after it.
  std::uint32_t group = storage.newGroup();
};

// Both start times equal a default-built GDateTime, the value of a sheet that has not been given a
// period yet.
TEST_F(SharedListTest, NewTimesheetIsEmpty) {
  auto* sheet = new (storage.get()) TaskTimesheet(group);
  EXPECT_EQ(sheet->groupId(), group);
  EXPECT_EQ(sheet->startTime(), Vexil::DateTime::GDateTime());
  EXPECT_EQ(sheet->exportStart(), Vexil::DateTime::GDateTime());
  EXPECT_EQ(sheet->dayCount(), 0u);
  EXPECT_EQ(sheet->exportWordCount(), 0u);
  delete sheet;
}

// The list owns two kinds of objects, its descriptors and the decorations in a nested list, and
// its destructor has to delete both.
TEST_F(SharedListTest, DetailListDefaultsAndOwnership) {
  auto* list = new (storage.get()) AccountExtraParamDescrList(group);
  EXPECT_EQ(list->layoutWidth(), 420);
  EXPECT_EQ(list->layoutHeight(), 328);
  EXPECT_EQ(list->lastId(), 0u);
  EXPECT_TRUE(list->ownsElements());

  auto* descr = new (storage.get()) AccountExtraParamDescr(group);
  EXPECT_EQ(text(descr->getName()), "");
  EXPECT_EQ(text(descr->listItems()), "");
  descr->setName("Badge");
  descr->setType(AccountExtraParamDescr::ptPopupList);
  // The choices of a popup list are one string with a line break between them.
  descr->setListItems("red\nblue");
  descr->setWidth(120);
  list->append(descr);
  auto* decoration = new (storage.get()) CustomDetailDecoration(group);
  EXPECT_EQ(text(decoration->caption()), "");
  list->decorations().append(decoration, true);
  EXPECT_EQ(text(descr->getName()), "Badge");
  EXPECT_EQ(descr->type(), AccountExtraParamDescr::ptPopupList);
  EXPECT_EQ(descr->width(), 120);

  const std::uint32_t descrId = descr->getId(), decorationId = decoration->getId();
  delete list;
  EXPECT_FALSE(storage->isAllocated(descrId));
  EXPECT_FALSE(storage->isAllocated(decorationId));
}

// The element stores the descriptor's id and takes the name from the descriptor each time it is
// asked. A name set after setDescriptor therefore shows up without touching the element, and a
// nameless descriptor gives an empty text.
TEST_F(SharedListTest, CustomDetailElementShowsTheDescriptorsName) {
  auto* element = new (storage.get()) SummaryReportCustomDetail(group);
  EXPECT_EQ(text(element->displayText()), "");
  auto* descr = new (storage.get()) AccountExtraParamDescr(group);
  element->setDescriptor(descr);
  EXPECT_EQ(element->descriptorId(), descr->getId());
  EXPECT_EQ(text(element->displayText()), "");
  descr->setName("Cost centre");
  EXPECT_EQ(text(element->displayText()), "Cost centre");
  // Reports handle elements through the base class, so the call has to reach the derived text from
  // there too.
  SummaryReportTextElem* asText = element;
  EXPECT_EQ(text(asText->displayText()), "Cost centre");

  auto* label = new (storage.get()) SummaryReportLabel(group);
  EXPECT_EQ(text(label->displayText()), "");
  label->setLabel("Total");
  EXPECT_EQ(text(static_cast<SummaryReportTextElem*>(label)->displayText()), "Total");
}

// Folder lists refer to their sub-folders without owning them. Whoever deletes a folder must deal
// with the sub-folders first, or they stay allocated with no parent.
TEST_F(SharedListTest, DestroyedFolderLeavesItsSubFolders) {
  auto* folder = new (storage.get()) TaskFolder();
  auto* sub = new (storage.get()) TaskFolder();
  folder->subFolders().append(sub);
  ASSERT_EQ(folder->subFolderCount(), 1u);
  EXPECT_EQ(folder->subFolder(0), sub);
  const std::uint32_t subId = sub->getId();
  delete folder;
  EXPECT_TRUE(storage->isAllocated(subId));

  auto* docs = new (storage.get()) DocFolder();
  auto* docSub = new (storage.get()) DocFolder();
  docs->subFolders().append(docSub);
  delete docs;
  EXPECT_TRUE(storage->isAllocated(docSub->getId()));
}

// Collects what a visitor streams.
class Collector : public Vexil::Odb::OdbObjectOutStream {
public:
  // Appends the raw bytes in call order, zeros included, so a position in the string tells when a
  // field was streamed.
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const char*>(data);
    bytes.append(p, n);
  }
  std::string bytes;
};

TEST_F(SharedListTest, TextsStreamBeforeThePlainFields) {
  auto* descr = new (storage.get()) AccountExtraParamDescr(group);
  // Set in the opposite order to the one expected in the stream, so the result cannot come from
  // the order of the setters.
  descr->setListItems("LIST-ITEMS");
  descr->setName("NAME-TEXT");
  Collector out;
  {
    // While this scope lives, copyTo writes the fields to the stream instead of copying them,
    // which is why the object can be its own target. The braces end that mode before the bytes are
    // examined.
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmStreamOut, nullptr, nullptr, &out);
    descr->copyTo(descr);
  }
  const std::size_t name = out.bytes.find("NAME-TEXT"), items = out.bytes.find("LIST-ITEMS");
  // npos is the largest value, so without these checks a missing list text would pass the
  // comparison below.
  ASSERT_NE(name, std::string::npos);
  ASSERT_NE(items, std::string::npos);
  EXPECT_LT(name, items);
}

}  // namespace

}  // namespace shared_list_tests
