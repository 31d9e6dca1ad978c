// A profile with the real model classes and client transaction blocks, and
// the common root's task-detail layout (empty at first) to design.
#pragma once

#include <initializer_list>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "CustomDetails.h"
#include "DbRoot.h"

namespace DetailLayoutTest {

// Builds task-detail layouts directly from the model classes, so that tests can start from known
// details and decorations without the designer's own code. SetUp takes the empty layout from the
// common root; detail() and decoration() then create objects in the profile's storage, each within
// its own transaction block, and append them to it. The readers return ids and names in layout
// order, and describe() turns a whole layout into text for comparing before and after a reopen.
struct DetailSpec {
  const char* name;
  int type;
  int left, top, width, height, labelLeft;
  const char* items = "";
};

class DetailLayoutFixture : public ProjectOperationsTest::OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    layout = common()->taskExtraParamDescrs();
    ASSERT_NE(layout, nullptr);
    // Tests expect ids counted from 1 and positions of an empty layout, so a layout that already
    // had details would make them fail for the wrong reason. A failed ASSERT here keeps the test
    // body from running.
    ASSERT_EQ(layout->size(), 0u);
  }

  AccountExtraParamDescr* detail(const DetailSpec& s) {
    AccountExtraParamDescr* d = nullptr;
    inBlock([&] {
      // The object is created in the profile's storage and with the layout's group id, not on the
      // ordinary heap, so the test must not delete the returned pointer.
      d = new (storage.get()) AccountExtraParamDescr(layout->groupId());
      d->setName(s.name);
      d->setType(static_cast<std::uint8_t>(s.type));
      d->setLeft(s.left);
      d->setTop(s.top);
      d->setWidth(s.width);
      d->setHeight(s.height);
      d->setLabelLeft(s.labelLeft);
      d->setListItems(s.items);
      layout->append(d);
    });
    return d;
  }
  CustomDetailDecoration* decoration(int kind, int left, int top, int width, int height, bool vertical = false,
                                     const char* text = "") {
    CustomDetailDecoration* d = nullptr;
    // Creation, the setters and the append share one block, so the decoration enters the layout
    // complete.
    inBlock([&] {
      d = new (storage.get()) CustomDetailDecoration(layout->groupId());
      d->setKind(static_cast<std::uint8_t>(kind));
      d->setLeft(left);
      d->setTop(top);
      d->setWidth(width);
      d->setHeight(height);
      d->setVertical(vertical);
      d->setCaption(text);
      layout->decorations().append(d, true);
    });
    return d;
  }
  CustomDetailDecoration* decorationAt(std::uint32_t i) const {
    // The cast is unchecked; it relies on the list holding nothing but CustomDetailDecoration
    // objects.
    return static_cast<CustomDetailDecoration*>(layout->decorations().at(i));
  }
  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < layout->size(); ++i) out.push_back(layout->at(i)->detailId());
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < layout->size(); ++i) out.push_back(layout->at(i)->getName().c_str());
    return out;
  }

  // Not owned. It refers to the session opened in SetUp and has to be fetched again from the root
  // after a reopen.
  AccountExtraParamDescrList* layout = nullptr;
};

}  // namespace DetailLayoutTest

namespace DetailLayoutTest {

// Every stored field of the layout, one line per detail and decoration.
inline std::string describe(const AccountExtraParamDescrList* list) {
  // The last id is part of the text, so two layouts with equal details still differ if one of them
  // used up an id on a cancelled detail.
  std::string out = "size " + std::to_string(list->layoutWidth()) + "x" + std::to_string(list->layoutHeight()) +
                    " last id " + std::to_string(list->lastId()) + "\n";
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const AccountExtraParamDescr* d = list->at(i);
    out += "detail " + std::to_string(d->detailId()) + " '" + d->getName().c_str() + "' type " +
           std::to_string(d->type()) + " at " + std::to_string(d->left()) + "," + std::to_string(d->top()) + " " +
           std::to_string(d->width()) + "x" + std::to_string(d->height()) + " label " +
           std::to_string(d->labelLeft()) + " items [" + d->listItems().c_str() + "]\n";
  }
  for (std::uint32_t i = 0; i < list->decorations().size(); ++i) {
    const auto* d = static_cast<const CustomDetailDecoration*>(list->decorations().at(i));
    out += "decoration kind " + std::to_string(d->kind()) + " at " + std::to_string(d->left()) + "," +
           std::to_string(d->top()) + " " + std::to_string(d->width()) + "x" + std::to_string(d->height()) +
           " flags " + std::to_string(d->flags()) + " '" + d->caption().c_str() + "'\n";
  }
  return out;
}

}  // namespace DetailLayoutTest
