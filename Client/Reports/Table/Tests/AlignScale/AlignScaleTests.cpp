// Alignment and scaling of the summary layout: the formulas over the
// element model as a table, then the editor's commands with the dialog and
// the input box answered (refusal, cancel).
#include <optional>

#include "../Support/SummaryDesignFixture.h"
#include "AlignmentForm.h"
#include "DesignForm.h"
#include "LayoutModel.h"
#include "SummaryDesignListLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/ScriptedPrompts.h"

namespace summary_align_scale_tests {

using namespace SummaryLayout;

// One element as a case describes it: the rectangle, the kind and whether it takes part in the
// alignment.
struct Placed {
  int kind, left, top, width, height;
  bool selected;
};

// hor and ver choose the alignment on each axis, and 0 leaves that axis alone. As the cases use
// them, 1 is left sides, 2 centres, 3 right sides or bottoms and 4 equal spacing. lefts and tops
// run parallel to elements, in creation order and not by place.
struct AlignCase {
  const char* name;
  std::vector<Placed> elements;  // creation order
  int current;                   // index, -1 none
  int hor, ver;
  std::vector<int> lefts, tops;
};

// The model knows its current element by id while a case names it by index, so the ids are
// collected while adding and looked up afterwards. Index -1 becomes id 0, which stands for no
// current element.
LayoutModel build(const std::vector<Placed>& elements, int current) {
  LayoutModel m;
  std::vector<int> ids;
  for (const Placed& p : elements) {
    Element& e = m.add(p.kind, QPoint(p.left, p.top), QSize(p.width, p.height));
    e.selected = p.selected;
    ids.push_back(e.id);
  }
  m.setCurrent(current >= 0 ? ids[std::size_t(current)] : 0);
  return m;
}

TEST(SummaryAlignScale, AlignmentTable) {
  // Equal spacing keeps the outermost positions and divides the way between them: lefts 10, 50 and
  // 200 give a step of (200 - 10) / 2 = 95, so 10, 105, 200. Created as 200, 10, 50, the elements
  // still receive 10, 105, 200 in that order. Centring on 20 to 120 puts the middle at 70, and a
  // width of 41 starts at 70 - 20 = 50. Right sides meet at 120, so 120 - 41 = 79; bottoms meet at
  // 50, so 50 - 20 = 30.
  const std::vector<AlignCase> cases = {
      {"space equally in creation order",
       {{kLabel, 10, 0, 40, 20, true}, {kLabel, 50, 0, 40, 20, true}, {kLabel, 200, 0, 40, 20, true}},
       0, 4, 0, {10, 105, 200}, {0, 0, 0}},
      {"space equally hands out by creation, not by place",
       {{kLabel, 200, 0, 40, 20, true}, {kLabel, 10, 0, 40, 20, true}, {kLabel, 50, 0, 40, 20, true}},
       1, 4, 0, {10, 105, 200}, {0, 0, 0}},
      {"centres on the current element",
       {{kLabel, 20, 0, 100, 20, true}, {kLabel, 300, 0, 41, 20, true}}, 0, 2, 0, {20, 50}, {0, 0}},
      {"left sides, unselected ones stay",
       {{kLabel, 20, 5, 100, 20, true}, {kLabel, 300, 9, 41, 20, true}, {kLabel, 77, 9, 41, 20, false}},
       1, 1, 0, {300, 300, 77}, {5, 9, 9}},
      {"right sides and bottoms",
       {{kLabel, 20, 10, 100, 40, true}, {kLabel, 300, 90, 41, 20, true}}, 0, 3, 3, {20, 79}, {10, 30}},
      {"tops and vertical space equally",
       {{kLabel, 0, 10, 10, 10, true}, {kLabel, 0, 60, 10, 10, true}, {kLabel, 0, 20, 10, 10, true}},
       -1, 0, 4, {0, 0, 0}, {10, 35, 60}},
      {"no current element: the first selected is the reference",
       {{kLabel, 30, 0, 10, 10, false}, {kLabel, 80, 0, 10, 10, true}, {kLabel, 140, 0, 10, 10, true}},
       -1, 1, 0, {30, 80, 80}, {0, 0, 0}},
  };
  for (const AlignCase& c : cases) {
    LayoutModel m = build(c.elements, c.current);
    // A fresh state for each case keeps one alignment from influencing the next.
    AlignState state;
    align(m, state, c.hor, c.ver);
    for (std::size_t i = 0; i < c.lefts.size(); ++i) {
      EXPECT_EQ(m.elements()[i].rect.x(), c.lefts[i]) << c.name << " element " << i;
      EXPECT_EQ(m.elements()[i].rect.y(), c.tops[i]) << c.name << " element " << i;
      // Alignment moves elements and must not resize them, so the size is compared with the one
      // the case put in.
      EXPECT_EQ(m.elements()[i].rect.size(), QSize(c.elements[i].width, c.elements[i].height)) << c.name;
    }
  }
}

// factor is a percentage, origin the scroll origin of the model, and after the expected rectangle
// as x, y, width, height.
struct ScaleCase {
  const char* name;
  int factor;
  QPoint origin;
  Placed before;
  QRect after;
};

TEST(SummaryAlignScale, ScalingTable) {
  // At 50 a width of 41 gives 20.5 and is rounded up to 21. Positions scale relative to the
  // origin: with origin -40 a left of 60 lies 100 away, half of that is 50, and 50 - 40 gives 10.
  // A factor of 100 is not without effect, since the minimum sizes still apply and a height of 13
  // becomes 14. An edit grows in width from 100 to 200 but keeps its height of 21.
  const std::vector<ScaleCase> cases = {
      {"half: positions and a resizable width", 50, {0, 0}, {kLabel, 100, 40, 41, 30, false}, {50, 20, 21, 15}},
      {"half about a scrolled origin", 50, {-40, 0}, {kLabel, 60, 40, 41, 30, false}, {10, 20, 21, 15}},
      {"100 lifts a low label to 14", 100, {0, 0}, {kLabel, 8, 8, 60, 13, false}, {8, 8, 60, 14}},
      {"100 lifts a check box to 14 x 14", 100, {0, 0}, {kCheckBox, 8, 8, 13, 13, false}, {8, 8, 14, 14}},
      {"an edit's height does not scale", 200, {0, 0}, {kEdit, 10, 10, 100, 21, false}, {20, 20, 200, 21}},
  };
  for (const ScaleCase& c : cases) {
    LayoutModel m;
    m.setOrigin(c.origin);
    m.add(c.before.kind, QPoint(c.before.left, c.before.top), QSize(c.before.width, c.before.height));
    ASSERT_TRUE(scale(m, c.factor)) << c.name;
    EXPECT_EQ(m.elements()[0].rect, c.after) << c.name;
  }
  LayoutModel m;
  m.add(kLabel, QPoint(100, 100), QSize(50, 20));
  // Zero and negative factors are refused with false, and the rectangle has to be as it was before
  // both calls.
  EXPECT_FALSE(scale(m, 0));
  EXPECT_FALSE(scale(m, -50));
  EXPECT_EQ(m.elements()[0].rect, QRect(100, 100, 50, 20));
}

class SummaryAlignScaleEditor : public SummaryDesignTest::SummaryDesignFixture {
protected:
  // The design is created inside a block, since that is a write to the storage. The form gets the
  // design before FormShow, and selecting everything comes last, so that the align and scale
  // commands have elements to work on.
  void SetUp() override {
    SummaryDesignFixture::SetUp();
    inBlock([&] { design = SummaryDesigns::createDesign(*list(), descrs(), "Summary Design"); });
    form = std::make_unique<TDesignForm>();
    AlignmentForm = new TAlignmentForm(form.get());
    form->fDesign = design;
    form->FormShow();
    form->SelectAll1Click();
  }
  // Copies the rectangles, so a list taken before a command can be compared with the one after it.
  std::vector<QRect> rects() const {
    std::vector<QRect> out;
    for (const Element& e : form->model().elements()) out.push_back(e.rect);
    return out;
  }
  SummaryReportDesign* design = nullptr;
  std::unique_ptr<TDesignForm> form;
  Ui::ScriptedPrompts prompts;
};

TEST_F(SummaryAlignScaleEditor, RefusedFactorsAndCancelChangeNothing) {
  Ui::ScopedPrompts scoped(prompts);
  const std::vector<QRect> before = rects();
  // The factor 0 brings up a message, which needs its own scripted answer after the input. The
  // nullopt further down stands for a cancelled input box and has no message to answer.
  prompts.answerInput(std::string("0"));
  prompts.answerMessage(Ui::ModalResult::Ok);
  form->Scale1Click();
  EXPECT_EQ(rects(), before);
  prompts.answerInput(std::nullopt);
  form->Scale1Click();
  EXPECT_EQ(rects(), before);

  // Left sides are chosen before the dialog is cancelled with Button2, so unchanged rectangles
  // show that the cancel was heeded and not that there was nothing to do. The choice is still set
  // when Button1 accepts the dialog in the next step.
  AlignmentForm->HorRG->setItemIndex(1);
  whenShown(AlignmentForm, [] { AlignmentForm->Button2->click(); });
  form->Align1Click();
  EXPECT_EQ(rects(), before);

  whenShown(AlignmentForm, [] { AlignmentForm->Button1->click(); });
  form->Align1Click();
  // Left sides on the current (last loaded) element: every left is its left.
  const int left = form->model().find(form->model().current())->rect.x();
  for (const QRect& r : rects()) EXPECT_EQ(r.x(), left);

  prompts.answerInput(std::string("200"));
  form->Scale1Click();
  // The width can be compared with the one from the start because the alignment in between moved
  // the elements without resizing them.
  EXPECT_EQ(rects()[0].width(), 2 * before[0].width());
}

}  // namespace summary_align_scale_tests
