// The designer's rules on the layout without a window: where Add puts a
// detail, Add undone, replacing and removing details, the layout size,
// placing with the tools, the write-back of mouse edits, the item editor's
// rules and the drag rules of the surface.
#include "DesignSurfaceDrag.h"
#include "DetailItemRules.h"
#include "DetailLayoutEdits.h"
#include "DetailLayoutFixture.h"

namespace DetailLayoutTest {
namespace {

using namespace DetailLayout;
using DetailLayoutRules = DetailLayoutFixture;

// Calls the layout functions, the item editor's rules and the drag arithmetic directly, with no
// form involved. The layout tests work on the fixture's stored model and check both the result and
// what must stay untouched after bad numbers or rows that do not exist. The drag tests need no
// profile: beginDrag chooses a mode and records the grab point in a DragState, and dragTo takes
// that state with the current rectangle and mouse position and returns the new rectangle. The
// caller has to pass the updated rectangle on to the next call.
TEST_F(DetailLayoutRules, NextTopFollowsTheLowestDetailAboveFive) {
  EXPECT_EQ(nextTop(layout), 13) << "empty layout";
  detail({"a", 0, 100, 3, 150, 21, 10});
  EXPECT_EQ(nextTop(layout), 13) << "a detail at 3 does not count";
  detail({"b", 0, 100, 10, 150, 21, 10});
  detail({"c", 1, 100, 40, 150, 50, 10});
  // The lowest detail starts at 40 and is 50 high: 40 + 50 + 8 = 98.
  EXPECT_EQ(nextTop(layout), 98);
  // With the height of this second detail at 40 the answer would be 40 + 21 + 8 = 69.
  detail({"d", 0, 100, 40, 150, 21, 10});
  EXPECT_EQ(nextTop(layout), 98) << "of two at the same top the first one's height counts";
}

TEST_F(DetailLayoutRules, AddCreatesTheDefaultDetailAndCancelLeavesTheIdCounterAdvanced) {
  AccountExtraParamDescr* first = addDetail(layout, nextTop(layout));
  ASSERT_EQ(layout->size(), 1u);
  EXPECT_STREQ(first->getName().c_str(), "Detail1");
  EXPECT_EQ(first->type(), AccountExtraParamDescr::ptString);
  EXPECT_EQ(first->top(), 13);
  EXPECT_EQ(first->left(), 100);
  EXPECT_EQ(first->labelLeft(), 10);
  EXPECT_EQ(first->width(), 150);
  EXPECT_EQ(first->height(), 21);
  EXPECT_STREQ(first->listItems().c_str(), "");
  EXPECT_EQ(first->detailId(), 1u);
  EXPECT_EQ(first->groupId(), layout->groupId());

  AccountExtraParamDescr* cancelled = addDetail(layout, nextTop(layout));
  EXPECT_EQ(cancelled->top(), 13 + 21 + 8);
  EXPECT_STREQ(cancelled->getName().c_str(), "Detail2");
  // Undoes the add but not the id: the cancelled detail had id 2, so the next one gets 3 and ids
  // are not used twice.
  dropLastDetail(layout);
  EXPECT_EQ(ids(), std::vector<std::uint32_t>{1});
  EXPECT_TRUE(cancelled->isDeleted());
  EXPECT_EQ(addDetail(layout, nextTop(layout))->detailId(), 3u);
}

TEST_F(DetailLayoutRules, ReplacingADetailMovesACopyWithANewIdToTheEnd) {
  detail({"Colour", 2, 120, 10, 140, 21, 12, "Red,\"Light Blue\""});
  detail({"Size", 6, 120, 40, 80, 21, 12});
  // Taken before the replacement, since index 0 refers to "Size" afterwards.
  AccountExtraParamDescr* old = layout->at(0);
  AccountExtraParamDescr* copy = replaceDetail(layout, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Size", "Colour"}));
  // "Size" keeps id 2 and moves up to index 0; the copy of "Colour" is appended with the next id,
  // 3, in place of its former 1.
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_TRUE(old->isDeleted());
  EXPECT_EQ(copy->type(), 2);
  EXPECT_EQ(copy->left(), 120);
  EXPECT_EQ(copy->top(), 10);
  EXPECT_EQ(copy->width(), 140);
  EXPECT_EQ(copy->height(), 21);
  EXPECT_EQ(copy->labelLeft(), 12);
  EXPECT_STREQ(copy->listItems().c_str(), "Red,\"Light Blue\"");
  EXPECT_EQ(replaceDetail(layout, 5), nullptr) << "a stale row replaces nothing";
  // An index past the end is ignored, so both details are still there.
  removeDetail(layout, 7);
  EXPECT_EQ(layout->size(), 2u);
  removeDetail(layout, 0);
  EXPECT_EQ(names(), std::vector<std::string>{"Colour"});
}

TEST_F(DetailLayoutRules, LayoutSizeStoresBothOrNeither) {
  // Blanks around a number are accepted.
  setLayoutSize(layout, "500", " 300 ");
  EXPECT_EQ(layout->layoutWidth(), 500);
  EXPECT_EQ(layout->layoutHeight(), 300);
  // A bad width, a bad height, an empty text and a number too large for an int. The pair "640",
  // "4x" is the one that shows the width is not written before the height has been converted.
  for (auto [w, h] : {std::pair{"abc", "200"}, {"640", "4x"}, {"", "1"}, {"99999999999", "1"}}) {
    try {
      setLayoutSize(layout, w, h);
      // Reached only if nothing was thrown.
      ADD_FAILURE() << w << " / " << h;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos);
    }
    EXPECT_EQ(layout->layoutWidth(), 500);
    EXPECT_EQ(layout->layoutHeight(), 300);
  }
  EXPECT_EQ(toDecimal("-12"), -12);
  EXPECT_EQ(toDecimal("+7"), 7);
}

TEST_F(DetailLayoutRules, PlacingWithTheToolsGivesEachKindItsDefaults) {
  struct Case {
    int type;
    int width, height;
  };
  const Case cases[] = {{0, 150, 21}, {1, 150, 50}, {3, 15, 15}, {6, 150, 21}};
  int n = 0;
  for (const Case& c : cases) {
    // The tops are 40, 70, 100 and 130, so the details do not share a place.
    AccountExtraParamDescr* d = placeDetail(layout, c.type, 30, 40 + 30 * n);
    // Counted up after placing, so that n matches the default names, which start at Detail1.
    ++n;
    EXPECT_EQ(d->type(), c.type);
    EXPECT_EQ(d->width(), c.width);
    EXPECT_EQ(d->height(), c.height);
    EXPECT_EQ(d->left(), 30);
    // The caption goes 50 to the left of the press: 30 - 50 = -20.
    EXPECT_EQ(d->labelLeft(), -20) << "negative caption positions are kept";
    EXPECT_STREQ(d->getName().c_str(), ("Detail" + std::to_string(n)).c_str());
  }
  CustomDetailDecoration* line = placeDecoration(layout, kLineTool, 5, 6);
  EXPECT_EQ(line->kind(), CustomDetailDecoration::dkLine);
  EXPECT_EQ(line->width(), 150);
  EXPECT_EQ(line->height(), 2);
  EXPECT_FALSE(line->isVertical());
  EXPECT_STREQ(line->caption().c_str(), "");
  EXPECT_EQ(line->groupId(), layout->groupId());
  CustomDetailDecoration* label = placeDecoration(layout, kLabelTool, 7, 8);
  EXPECT_EQ(label->kind(), CustomDetailDecoration::dkLabel);
  // The line placed before it is decoration 0, so the first label already gets number 1.
  EXPECT_STREQ(label->caption().c_str(), "Label1") << "numbered by the decorations before it";
  EXPECT_EQ(label->width(), 150);
  EXPECT_EQ(label->height(), 21);
  EXPECT_EQ(label->left(), 7);
  EXPECT_EQ(label->top(), 8);
}

TEST_F(DetailLayoutRules, WriteBackStoresGeometryAndRemovalDestroysTheDecoration) {
  detail({"a", 0, 100, 10, 150, 21, 10});
  decoration(0, 100, 50, 150, 2);
  decoration(1, 10, 80, 60, 21, false, "Note");
  // The values are left, top, width, height and the caption's left.
  storeDetailGeometry(layout, 0, {104, 18, 160, 21, 14});
  EXPECT_EQ(layout->at(0)->left(), 104);
  EXPECT_EQ(layout->at(0)->top(), 18);
  EXPECT_EQ(layout->at(0)->width(), 160);
  EXPECT_EQ(layout->at(0)->labelLeft(), 14);
  // The values are left, top, width, height, orientation and caption. A negative top is stored as
  // given.
  storeDecoration(layout, 0, {175, -25, 2, 150, true, ""});
  EXPECT_TRUE(decorationAt(0)->isVertical());
  EXPECT_EQ(decorationAt(0)->left(), 175);
  EXPECT_EQ(decorationAt(0)->top(), -25);
  EXPECT_EQ(decorationAt(0)->height(), 150);
  // The orientation is passed as true on purpose of the check below: for a label it is ignored,
  // while size and text are stored.
  storeDecoration(layout, 1, {10, 80, 40, 16, true, "Other"});
  EXPECT_STREQ(decorationAt(1)->caption().c_str(), "Other");
  EXPECT_FALSE(decorationAt(1)->isVertical()) << "a label has no orientation";
  // Read while the line still exists; its id is needed to look for it after the removal.
  const std::uint32_t lineId = decorationAt(0)->getId();
  removeDecoration(layout, 0);
  ASSERT_EQ(layout->decorations().size(), 1u);
  EXPECT_STREQ(decorationAt(0)->caption().c_str(), "Other");
  // Removal has to destroy the object in the storage too, not just take it off the list.
  EXPECT_EQ(storage->findObject(lineId), nullptr);
  removeDecoration(layout, 3);
  EXPECT_EQ(layout->decorations().size(), 1u);
}

TEST(DetailItemRules, TypeAdaptationAndTheWarning) {
  struct Case {
    int type;
    bool memo, widthOn, heightOn;
    const char* width;
    const char* height;
  };
  // A null text means the type does not dictate that size, so the editor's field keeps what it
  // has. Type 3 fixes both at 15, type 1 fixes neither, and the other types fix the height at 21.
  const Case cases[] = {
      {0, false, true, false, nullptr, "21"}, {1, false, true, true, nullptr, nullptr},
      {2, true, true, false, nullptr, "21"},  {3, false, false, false, "15", "15"},
      {4, false, true, false, nullptr, "21"}, {5, false, true, false, nullptr, "21"},
      {6, false, true, false, nullptr, "21"},
  };
  for (const Case& c : cases) {
    const DetailItem::TypePresentation p = DetailItem::presentationOf(c.type);
    EXPECT_EQ(p.choicesVisible, c.memo) << c.type;
    EXPECT_EQ(p.widthEnabled, c.widthOn) << c.type;
    EXPECT_EQ(p.heightEnabled, c.heightOn) << c.type;
    // "-" stands for "no text" on both sides, so an absent value can be compared without being
    // dereferenced.
    EXPECT_EQ(p.widthText.value_or("-"), c.width ? c.width : "-") << c.type;
    EXPECT_EQ(p.heightText.value_or("-"), c.height ? c.height : "-") << c.type;
  }
  // The arguments are whether an existing detail is edited, its old type and its new type. Types 0
  // and 1 change into each other without a warning, and so does a type that stays the same.
  EXPECT_FALSE(DetailItem::needsTypeWarning(true, 0, 1));
  EXPECT_FALSE(DetailItem::needsTypeWarning(true, 1, 0));
  EXPECT_FALSE(DetailItem::needsTypeWarning(true, 2, 2));
  EXPECT_FALSE(DetailItem::needsTypeWarning(false, 0, 3)) << "a detail just added";
  EXPECT_TRUE(DetailItem::needsTypeWarning(true, 0, 2));
  EXPECT_TRUE(DetailItem::needsTypeWarning(true, 1, 3));
  EXPECT_TRUE(DetailItem::needsTypeWarning(true, 6, 0));
}

TEST_F(DetailLayoutRules, ItemWriteConvertsEveryNumberBeforeWriting) {
  AccountExtraParamDescr* d = detail({"a", 0, 100, 10, 150, 21, 10});
  // The texts are width, height, top and left, in that order: 30 is the top and 120 the left.
  DetailItem::Fields f{"Colour", 2, "500", "21", "30", "120", {"Red", "Light Blue"}};
  DetailItem::writeDetail(d, f);
  EXPECT_STREQ(d->getName().c_str(), "Colour");
  EXPECT_EQ(d->type(), 2);
  EXPECT_EQ(d->width(), 500) << "typed values are not limited";
  EXPECT_EQ(d->top(), 30);
  EXPECT_EQ(d->left(), 120);
  EXPECT_EQ(d->labelLeft(), 10) << "the editor never moves the caption";
  // A choice containing a space is quoted in the stored list, and choicesOf has to take the quotes
  // off again.
  EXPECT_STREQ(d->listItems().c_str(), "Red,\"Light Blue\"");
  EXPECT_EQ(DetailItem::choicesOf(d), (std::vector<std::string>{"Red", "Light Blue"}));

  // The unreadable "x" is the top, which comes after the name, type and width. Those three must
  // still hold the old values, so all conversions have to come before the first write.
  DetailItem::Fields bad{"Other", 0, "90", "21", "x", "120", {}};
  EXPECT_THROW(DetailItem::writeDetail(d, bad), std::invalid_argument);
  EXPECT_STREQ(d->getName().c_str(), "Colour");
  EXPECT_EQ(d->type(), 2);
  EXPECT_EQ(d->width(), 500);
}

using namespace DesignSurface;

TEST(DesignSurfaceDrag, PressChoosesTheModeByControlAndEdge) {
  struct Case {
    const char* what;
    Role role;
    bool vertical;
    int type, w, h, x, y;
    Cursor cursor;
    bool moving, width, height, both;
  };
  // Positions are relative to the control; 148 of 150 lies in the edge zone. Among the inputs only
  // Simple Text, type 1, can be sized in height, so the bottom edge of a String still moves it. A
  // line is sized only at its end. Each row expects exactly one of the four modes.
  const Case cases[] = {
      {"caption", Role::Caption, false, 0, 60, 16, 58, 14, Cursor::SizeAll, true, false, false, false},
      {"string middle", Role::Input, false, 0, 150, 21, 50, 10, Cursor::SizeAll, true, false, false, false},
      {"string right edge", Role::Input, false, 0, 150, 21, 148, 10, Cursor::SizeWE, false, true, false, false},
      {"string bottom edge", Role::Input, false, 0, 150, 21, 50, 19, Cursor::SizeAll, true, false, false, false},
      {"check box right edge", Role::Input, false, 3, 15, 15, 13, 5, Cursor::SizeAll, true, false, false, false},
      {"simple text bottom", Role::Input, false, 1, 150, 50, 50, 48, Cursor::SizeNS, false, false, true, false},
      {"simple text corner", Role::Input, false, 1, 150, 50, 148, 48, Cursor::SizeNWSE, false, false, false, true},
      {"label right edge", Role::Label, false, kLabelType, 60, 21, 58, 5, Cursor::SizeWE, false, true, false, false},
      {"label bottom", Role::Label, false, kLabelType, 60, 21, 5, 19, Cursor::SizeAll, true, false, false, false},
      {"horizontal line end", Role::Line, false, 0, 150, 2, 148, 1, Cursor::SizeWE, false, true, false, false},
      {"horizontal line bottom", Role::Line, false, 0, 150, 2, 10, 1, Cursor::SizeAll, true, false, false, false},
      {"vertical line end", Role::Line, true, 0, 2, 150, 1, 148, Cursor::SizeNS, false, false, true, false},
  };
  for (const Case& c : cases) {
    // A fresh state for each row, so a mode left over from the previous press cannot hide a
    // missing one.
    DragState s;
    EXPECT_EQ(beginDrag(s, c.role, c.vertical, c.type, c.w, c.h, c.x, c.y), c.cursor) << c.what;
    EXPECT_EQ(s.moving, c.moving) << c.what;
    EXPECT_EQ(s.sizingWidth, c.width) << c.what;
    EXPECT_EQ(s.sizingHeight, c.height) << c.what;
    EXPECT_EQ(s.sizingBoth, c.both) << c.what;
    // The press position becomes the grab point that later drags are measured from.
    EXPECT_EQ(s.lastX, c.x);
    EXPECT_EQ(s.lastY, c.y);
  }
}

TEST(DesignSurfaceDrag, MovesGoInWholeStepsOfFourFromTheGrabPoint) {
  DragState s;
  beginDrag(s, Role::Input, false, 0, 150, 21, 50, 10);
  Rect r{100, 40, 150, 21};
  // After the state, the role and the detail's index come the current rectangle, the mouse
  // position within the control and the width of the surface.
  EXPECT_EQ(dragTo(s, Role::Input, 2, r, 53, 10, 500).pressed, r) << "3 pixels: nothing";
  DragResult moved = dragTo(s, Role::Input, 2, r, 54, 10, 500);
  EXPECT_EQ(moved.pressed, (Rect{104, 40, 150, 21}));
  EXPECT_EQ(s.movedIndex, 2);
  // The next positions are relative to the control where it now stands, so the moved rectangle has
  // to be carried on.
  r = moved.pressed;
  // The grab point stays: the mouse is now at 50 in the moved control.
  EXPECT_EQ(dragTo(s, Role::Input, 2, r, 56, 10, 500).pressed, r) << "6 pixels: nothing";
  // 58 - 50 = 8 is two steps: 104 + 8 = 112. The 6 pixels before it were not rounded down to 4; a
  // distance that is not a multiple of four moves nothing.
  EXPECT_EQ(dragTo(s, Role::Input, 2, r, 58, 10, 500).pressed, (Rect{112, 40, 150, 21}));
  // Up by 8: the caption follows 3 lower; the caption's drag moves the
  // input control 3 higher.
  DragResult up = dragTo(s, Role::Input, 2, r, 50, 2, 500);
  EXPECT_EQ(up.pressed.top, 32);
  EXPECT_TRUE(up.partnerFollows);
  EXPECT_EQ(up.partnerTop, 35);
  DragState c;
  beginDrag(c, Role::Caption, false, 0, 60, 16, 10, 10);
  DragResult captionUp = dragTo(c, Role::Caption, 0, {10, 43, 60, 16}, 10, 2, 500);
  // The caption goes from 43 to 35, and its input is placed 3 above it, at 32.
  EXPECT_EQ(captionUp.pressed.top, 35);
  EXPECT_EQ(captionUp.partnerTop, 32);
}

TEST(DesignSurfaceDrag, MovesStopAtTheSurfaceEdgesButNotBelow) {
  DragState s;
  beginDrag(s, Role::Label, false, kLabelType, 60, 21, 10, 10);
  const Rect r{8, 8, 60, 21};
  // 8 - 40 would be -32 both ways, so both positions stop at 0.
  EXPECT_EQ(dragTo(s, Role::Label, -1, r, -30, -30, 300).pressed, (Rect{0, 0, 60, 21}));
  // To the right the limit is the surface width less the control's, 300 - 60 = 240. Downwards
  // there is none: 8 + 400 = 408.
  EXPECT_EQ(dragTo(s, Role::Label, -1, r, 410, 410, 300).pressed, (Rect{240, 408, 60, 21}));
  EXPECT_EQ(s.movedIndex, -1) << "a decoration never counts as a moved detail";
}

TEST(DesignSurfaceDrag, SizingStepsAdvanceTheGrabPointAndNeverGoBelowTwo) {
  DragState s;
  beginDrag(s, Role::Input, false, 1, 150, 50, 148, 48);
  ASSERT_TRUE(s.sizingBoth);
  Rect r{100, 40, 150, 50};
  DragResult a = dragTo(s, Role::Input, 0, r, 156, 51, 500);
  EXPECT_EQ(a.pressed, (Rect{100, 40, 158, 50})) << "width by 8; height 3 is no step";
  // Unlike a move, sizing leaves the control's corner in place while the edge follows the mouse,
  // so the grab point advances with each step. The height made no step, so its grab point stays at
  // 48.
  EXPECT_EQ(s.lastX, 156);
  EXPECT_EQ(s.lastY, 48);
  r = a.pressed;
  // Measured from 156 and 48, the distances are -556 and -448, both whole steps, so the lower
  // limit of 2 decides the result and not the step rule.
  DragResult b = dragTo(s, Role::Input, 0, r, -400, -400, 500);
  EXPECT_EQ(b.pressed, (Rect{100, 40, 2, 2}));
}

TEST(DesignSurfaceDrag, ALineTurnsAboutItsMiddle) {
  // The second argument is the present orientation. The middle of the line is at 100 + 75 = 175,
  // and the turned line starts half its length higher, at 50 - 75 = -25.
  EXPECT_EQ(turnedLine({100, 50, 150, 2}, false), (Rect{175, -25, 2, 150}));
  // Turning back restores the first rectangle exactly.
  EXPECT_EQ(turnedLine({175, -25, 2, 150}, true), (Rect{100, 50, 150, 2}));
  // An odd length is halved downwards: 7 / 2 = 3, so left becomes 3 and top -3.
  EXPECT_EQ(turnedLine({0, 0, 7, 2}, false), (Rect{3, -3, 2, 7}));
  // Zero counts as a step, so an axis that did not move does not block the other one.
  EXPECT_TRUE(isStep(-8) && isStep(0) && isStep(8));
  EXPECT_FALSE(isStep(-6) || isStep(7));
}

}  // namespace
}  // namespace DetailLayoutTest
