// Faults of the summary layout editor and printout: the property fields
// follow the element picked by name, deleting several elements takes their
// own names out of the Name box, and a layout wider than a page prints every
// item once.
#include <QApplication>
#include <QMouseEvent>
#include <map>

#include "../Support/SummaryDesignFixture.h"
#include "DesignForm.h"
#include "LayoutModel.h"
#include "ProjectSummaryPrintable.h"
#include "SummaryLayoutElements.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace summary_faults_tests {

using namespace SummaryLayout;

class SummaryFaults : public SummaryDesignTest::SummaryDesignFixture {
protected:
  void SetUp() override {
    SummaryDesignFixture::SetUp();
    inBlock([&] {
      design = new (storage.get()) SummaryReportDesign(list()->groupId());
      list()->append(design);
    });
    form = std::make_unique<TDesignForm>();
    form->fDesign = design;
    form->FormShow();
  }
  void TearDown() override {
    form.reset();
    SummaryDesignFixture::TearDown();
  }
  // A click on the design area with the kind's tool pressed.
  void place(int kind, QPoint at) {
    form->ToolButton1Click(form->ToolButtons[std::size_t(kind)]);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(at), form->PB->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(form->PB, &e);
    }
  }
  const Element& named(const std::string& name) const { return *form->model().find(form->elementNamed(name)->fId); }
  QStringList nameBox() const {
    QStringList names;
    for (int i = 0; i < form->NameCB->count(); ++i) names << form->NameCB->itemText(i);
    return names;
  }

  SummaryReportDesign* design = nullptr;
  std::unique_ptr<TDesignForm> form;
};

TEST_F(SummaryFaults, Item12_PickingAnElementByNameShowsItsFields) {
  place(kLabel, QPoint(40, 40));
  place(kLabel, QPoint(40, 120));
  const QRect first = named("Label1").rect;
  const QRect second = named("Label2").rect;
  ASSERT_NE(first.y(), second.y());
  // Label2 is current; the user picks Label1 in the Name box.
  form->NameCB->setCurrentIndex(form->NameCB->findText("Label1"));
  ASSERT_EQ(form->model().current(), named("Label1").id);
  EXPECT_EQ(form->Edit2->text(), QString::number(first.y()));
  EXPECT_EQ(form->Edit5->text(), "Label1");
  EXPECT_TRUE(form->Edit5->isEnabled());
  // A new text typed and the field left: it goes to Label1, nothing moves.
  form->Edit5->setText("Owner");
  form->Edit1Exit();
  EXPECT_EQ(named("Label1").text, "Owner");
  EXPECT_EQ(named("Label1").rect, first);
  EXPECT_EQ(named("Label2").rect, second);
  EXPECT_EQ(named("Label2").text, "Label2");
  // Picked back: the fields show Label2 again.
  form->NameCB->setCurrentIndex(form->NameCB->findText("Label2"));
  EXPECT_EQ(form->Edit2->text(), QString::number(second.y()));
  EXPECT_EQ(form->Edit5->text(), "Label2");
}

TEST_F(SummaryFaults, Item13_DeletingSeveralElementsTakesOutTheirOwnNames) {
  struct Case {
    std::vector<const char*> selected;
    QStringList left;
  };
  const Case cases[] = {
      {{"Label1", "Label2"}, {"Label3", "Label4"}},
      {{"Label2", "Label4"}, {"Label1", "Label3"}},
      {{"Label1", "Label3", "Label4"}, {"Label2"}},
  };
  for (const Case& c : cases) {
    form->FormShow();
    for (int i = 0; i < 4; ++i) place(kLabel, QPoint(40, 40 + 40 * i));
    form->deselectAll();
    for (const char* name : c.selected) form->selectElement(form->elementNamed(name), true, false);
    form->deleteSelected();
    EXPECT_EQ(nameBox(), c.left) << c.selected.size() << " selected from " << c.selected.front();
    QStringList kept;
    for (const Element& e : form->model().elements()) kept << QString::fromStdString(e.name);
    EXPECT_EQ(kept, c.left);
  }
}

// Drives the printable as the page loop does; how often each text was
// printed (a page prints the rows its layout placed on it).
std::map<std::string, int> printedTimes(ProjectSummaryPrintable& p, QRect body) {
  std::map<std::string, int> times;
  int block = 0, page = 0;
  for (int pages = 0; p.hasMorePages() && pages < 100; ++pages) {
    if (p.hasMoreRows() && !p.hasPendingPart()) {
      p.startRowBlock(body);
      ++block;
      page = 0;
    }
    if (!p.hasPendingPart()) continue;
    p.continueRowBlock(body);
    ++page;
    for (const ProjectSumary& r : p.rows())
      if (r.rowPage == block && r.columnPage == page) ++times[summaryValueText(r.value)];
  }
  return times;
}

ProjectSumary item(const char* text, int x, int y, int width, int height) {
  ProjectSumary c;
  c.x = x;
  c.y = y;
  c.valueX = std::uint32_t(x);
  c.valueWidth = std::uint32_t(width);
  c.height = height;
  c.value = Vexil::Containers::PolyVar(text);
  return c;
}

TEST(SummaryPrintFaults, Item14_ALayoutWiderThanAPagePrintsEveryItemOnce) {
  Ui::ensureApplication();
  // Two pages across, 300 high. "Left low" stands on the first page below
  // the top of "Right tall", which crosses the bottom of the second page and
  // moves on to the next block; "Left low" is printed already and stays.
  const QRect body(0, 0, 500, 300);
  const std::vector<ProjectSumary> rows = {
      item("Left top", 0, 10, 100, 20), item("Right tall", 600, 200, 100, 150), item("Left low", 0, 250, 100, 20),
      item("Right low", 600, 260, 100, 20), item("Below", 0, 400, 100, 20),
  };
  ProjectSummaryPrintable printable(nullptr, rows);
  printable.setScale(1, 1);
  const std::map<std::string, int> times = printedTimes(printable, body);
  for (const ProjectSumary& r : rows) {
    const auto found = times.find(summaryValueText(r.value));
    EXPECT_EQ(found == times.end() ? 0 : found->second, 1) << summaryValueText(r.value);
  }
  // What moved on starts 5 below the first block's bottom.
  for (const ProjectSumary& r : printable.rows())
    if (summaryValueText(r.value) == "Right tall") {
      EXPECT_EQ(r.y, 305);
    }
}

}  // namespace summary_faults_tests
