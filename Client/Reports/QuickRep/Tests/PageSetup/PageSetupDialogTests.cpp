// The page set-up dialogs over stored page sets: each control loads its
// record's value and OK stores the control's value (one client transaction);
// Cancel stores nothing; the alignment codes; the paper dialog's units decide
// the metric flag; a font chosen red; the kinds' name boxes and stretch box.
#include <QApplication>
#include <QTimer>
#include <functional>

#include "ClientPageSetupDialogs.h"
#include "Support/PrintStore.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace PrintTest {
namespace {

// Adds three further kinds of page set to the base fixture's page, and edit(), which plays the
// user in a modal dialog.
class PageSetupDialogsTest : public PrintStore {
protected:
  void SetUp() override {
    PrintStore::SetUp();
    inBlock([&] {
      project = new (storage.get()) DBProjectPageProperties();
      timesheet = new (storage.get()) DBTimesheetPageProperties();
      plain = new (storage.get()) DBPageProperties();
    });
    // Set to zero after the sets are made, so the counts the tests compare come from the dialogs
    // alone.
    commits.commits = 0;
  }
  // Runs the dialog: `inDialog` while it shows, then OK (or Cancel).
  bool edit(TPageSetupForm& form, DBPageProperties* set, const std::function<void(TPageSetupForm&)>& inDialog,
            bool ok = true) {
    // Queued before form.edit, which returns only once the dialog closes; the timer fires in the
    // dialog's own event loop. Capturing by reference is sound because the form, the callback and
    // ok all outlive that call.
    QTimer::singleShot(0, [&] {
      inDialog(form);
      (ok ? form.OkBtn : form.CancelBtn)->click();
    });
    return form.edit(set);
  }
  // setChecked sets the state outright, where click() would flip whatever was there.
  static void check(Ui::TCheckBox* box, bool on) { box->setChecked(on); }

  DBProjectPageProperties* project = nullptr;
  DBTimesheetPageProperties* timesheet = nullptr;
  DBPageProperties* plain = nullptr;
  Ui::ScriptedPrompts prompts;
};

TEST_F(PageSetupDialogsTest, EveryCheckBoxLoadsItsFlagAndOkStoresTheBox) {
  using Box = Ui::TCheckBox* TPageSetupForm::*;
  // Pairs a widget with the flag it edits through member pointers. The same flag member serves
  // header and footer, so `header` picks which of the two records it is read from.
  struct Case {
    const char* name;
    Box box;
    bool header;
    bool HeaderFooterValues::*field;
  };
  const Case cases[] = {
      {"HPrintDateTimeChB", &TPageSetupForm::HPrintDateTimeChB, true, &HeaderFooterValues::printDateTime},
      {"HPrintUserNameChB", &TPageSetupForm::HPrintUserNameChB, true, &HeaderFooterValues::printUserName},
      {"HPrintPageNumberChB", &TPageSetupForm::HPrintPageNumberChB, true, &HeaderFooterValues::printPageNumber},
      {"HNameChB", &TPageSetupForm::HNameChB, true, &HeaderFooterValues::printName},
      {"HFilterChB", &TPageSetupForm::HFilterChB, true, &HeaderFooterValues::printFilters},
      {"FPrintDateTimeChB", &TPageSetupForm::FPrintDateTimeChB, false, &HeaderFooterValues::printDateTime},
      {"FPrintUserNameChB", &TPageSetupForm::FPrintUserNameChB, false, &HeaderFooterValues::printUserName},
      {"FPrintPageNumberChB", &TPageSetupForm::FPrintPageNumberChB, false, &HeaderFooterValues::printPageNumber},
      {"FNameChB", &TPageSetupForm::FNameChB, false, &HeaderFooterValues::printName},
      {"FFilterChB", &TPageSetupForm::FFilterChB, false, &HeaderFooterValues::printFilters},
  };
  // One form serves all twenty edits (ten boxes, two stored values), so edit must work repeatedly
  // on the same object.
  TTodoPageSetupForm form;
  for (const Case& c : cases) {
    // Both values are needed: a box that ignored its record and always showed true would pass the
    // first round and fail the second.
    for (bool stored : {true, false}) {
      // The record says `stored`; the dialog must show it; the user turns it round.
      PageSetupValues values = loadPageSetup(*page);
      (c.header ? values.header : values.footer).*c.field = stored;
      inBlock([&] { storePageSetup(values, *page); });
      // Starts as the wrong answer, so the check after the edit also fails if the callback never
      // ran.
      bool shown = !stored;
      ASSERT_TRUE(edit(form, page, [&](TPageSetupForm& f) {
        shown = (f.*c.box)->isChecked();
        check(f.*c.box, !stored);
      })) << c.name;
      EXPECT_EQ(shown, stored) << c.name;
      const PageSetupValues after = loadPageSetup(*page);
      EXPECT_EQ((c.header ? after.header : after.footer).*c.field, !stored) << c.name;
      // Nothing else moved.
      PageSetupValues expected = values;
      (c.header ? expected.header : expected.footer).*c.field = !stored;
      // Comparing the whole record catches a box that also changes another flag, which the check
      // of its own field would miss.
      EXPECT_TRUE(after == expected) << c.name;
    }
  }
}

TEST_F(PageSetupDialogsTest, MemosStretchAndNameCaptionsOfEachKind) {
  inBlock([&] {
    page->header()->setCustomText("Team list");
    page->footer()->setCustomText("Internal");
  });
  TTodoPageSetupForm todo;
  ASSERT_TRUE(edit(todo, page, [](TPageSetupForm& f) {
    EXPECT_EQ(f.HMemo->toPlainText(), "Team list");
    EXPECT_EQ(f.FMemo->toPlainText(), "Internal");
    // Qt's text() keeps the ampersand that marks the shortcut letter, so the expected captions
    // contain it.
    EXPECT_EQ(f.HNameChB->text(), "&Todo List User ID");
    EXPECT_EQ(f.FNameChB->text(), "&Todo List User ID");
    EXPECT_EQ(f.HFilterChB->text(), "Print &Filters");
    f.HMemo->setPlainText("Week 12");
    f.FMemo->setPlainText("");
  }));
  EXPECT_STREQ(page->header()->customText().c_str(), "Week 12");
  // An emptied text may come back as a null c_str(), and building a std::string from null is
  // undefined, hence the guard.
  EXPECT_EQ(std::string(page->footer()->customText().c_str() ? page->footer()->customText().c_str() : ""), "");

  TProjectPageSetupForm projectForm;
  ASSERT_TRUE(edit(projectForm, project, [](TPageSetupForm& f) {
    // A cast to a reference throws std::bad_cast when the form is of another kind, so no null test
    // follows.
    auto& p = dynamic_cast<TProjectPageSetupForm&>(f);
    EXPECT_EQ(p.HNameChB->text(), "&Project Name");
    // The flag starts off in a new set, so finding it on after the edit proves that OK wrote it.
    EXPECT_FALSE(p.StrechGantToPage->isChecked());
    EXPECT_EQ(p.StrechGantToPage->text(), "Stretch gantt to page width");
    p.StrechGantToPage->setChecked(true);
  }));
  EXPECT_TRUE(project->stretchGanttToPage());

  TTimeSheetPageSetupForm sheet;
  ASSERT_TRUE(edit(sheet, timesheet, [](TPageSetupForm& f) { EXPECT_EQ(f.FNameChB->text(), "Time&sheet User ID"); }));

  TPageSetupForm base;
  EXPECT_EQ(base.windowTitle(), "Page Setup...");
  // The plain form has no name box and leaves the pointer null. Code that takes any TPageSetupForm
  // must allow for that, and the edit below shows that loading and storing do.
  EXPECT_EQ(base.HNameChB, nullptr);
  ASSERT_TRUE(edit(base, plain, [](TPageSetupForm& f) { f.HMemo->setPlainText("Plain"); }));
  EXPECT_STREQ(plain->header()->customText().c_str(), "Plain");
}

TEST_F(PageSetupDialogsTest, CancelWritesNothing) {
  const PageSetupValues before = loadPageSetup(*page);
  TTodoPageSetupForm form;
  prompts.answerPaper(Ui::PaperSetup{1, Ui::kPortrait, {100, 100, 100, 100}, false});
  Ui::ScopedPrompts scoped(prompts);
  EXPECT_FALSE(edit(
      form, page,
      [](TPageSetupForm& f) {
        // Flipping the box makes it differ from the stored flag whatever that was. With the memo,
        // the alignment and the paper, four sorts of control have changes for Cancel to drop.
        f.HPrintDateTimeChB->setChecked(!f.HPrintDateTimeChB->isChecked());
        f.HMemo->setPlainText("never stored");
        f.HRightTBtn->click();
        f.PaperBtn->click();
      },
      false));
  // The count adds to the comparison below: a transaction that stored the old values again would
  // leave the record equal but still count as a commit.
  EXPECT_EQ(commits.commits, 0);
  EXPECT_TRUE(loadPageSetup(*page) == before);
  // The paper dialog's choice stays in the process's record until the next load.
  EXPECT_EQ(TPageSetupForm::pageSetupRecord().paperCode, 1);
}

// The stored codes do not follow the order of the buttons, nor the codes of the table printing,
// where alignFlags takes 1 as centre and 2 as right. Here 1 is right and 2 is centre, so a stored
// code cannot go to alignFlags unchanged.
TEST_F(PageSetupDialogsTest, AlignmentButtonsStoreLeftZeroCentreTwoRightOne) {
  TTodoPageSetupForm form;
  using Button = Ui::TToolButton* TPageSetupForm::*;
  const struct {
    Button header, footer;
    int stored;
  } cases[] = {{&TPageSetupForm::HLeftTBtn, &TPageSetupForm::FLeftTBtn, 0},
               {&TPageSetupForm::HCenterTBtn, &TPageSetupForm::FCenterTBtn, 2},
               {&TPageSetupForm::HRightTBtn, &TPageSetupForm::FRightTBtn, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(edit(form, page, [&](TPageSetupForm& f) {
      (f.*c.header)->click();
      (f.*c.footer)->click();
    }));
    EXPECT_EQ(int(page->header()->alignment()), c.stored);
    EXPECT_EQ(int(page->footer()->alignment()), c.stored);
    // Loaded again, the same button is down.
    ASSERT_TRUE(edit(form, page, [&](TPageSetupForm& f) {
      // Checks the way back from code to button; the first edit alone would pass even if loading
      // used a different mapping.
      EXPECT_TRUE((f.*c.header)->isChecked());
      EXPECT_TRUE((f.*c.footer)->isChecked());
    }));
  }
}

TEST_F(PageSetupDialogsTest, ThePaperDialogsUnitsSetTheMetricFlagBothWays) {
  Ui::ScopedPrompts scoped(prompts);
  TTodoPageSetupForm form;
  // Loaded: the record holds the stored paper.
  ASSERT_TRUE(edit(form, page, [&](TPageSetupForm&) {
    EXPECT_EQ(TPageSetupForm::pageSetupRecord().paperCode, page->paper()->paperSize());
    EXPECT_EQ(TPageSetupForm::pageSetupRecord().orientation, 2);
  }));
  // The units go inches, millimetres, inches, so the flag has to be set and then cleared again. A
  // flag that could only be switched on would fail the third case.
  const struct {
    Ui::PaperSetup answer;
  } cases[] = {{{1, Ui::kPortrait, {2000, 1000, 2000, 1000}, false}},   // inches
               {{9, Ui::kLandscape, {2500, 1500, 2500, 1500}, true}},   // millimetres
               {{5, Ui::kPortrait, {500, 500, 750, 750}, false}}};       // inches again
  for (const auto& c : cases) {
    prompts.answerPaper(c.answer);
    ASSERT_TRUE(edit(form, page, [](TPageSetupForm& f) { f.PaperBtn->click(); }));
    const DBPaperProperties* paper = page->paper();
    EXPECT_EQ(paper->paperSize(), c.answer.paperCode);
    EXPECT_EQ(paper->orientation(), c.answer.orientation);
    EXPECT_EQ(paper->metricMargins(), c.answer.metric);
    // Margins are stored as the dialog gave them, with no conversion between units: 2500 stays
    // 2500, and the metric flag tells how to read it.
    for (int side = 0; side < 4; ++side) EXPECT_EQ(paper->margin(side), c.answer.margins[std::size_t(side)]);
  }
  // The paper dialog shows what was loaded; cancelled, OK stores it again.
  prompts.answerPaper(std::nullopt);
  // Taken here because the edits above have already committed; only the growth from this one
  // matters.
  const int before = commits.commits;
  ASSERT_TRUE(edit(form, page, [](TPageSetupForm& f) { f.PaperBtn->click(); }));
  // The last set-up handed to the paper dialog must be the third case's paper, code 5 in inches,
  // which shows that the dialog opens on the loaded values.
  EXPECT_EQ(prompts.paperSetups().back().paperCode, 5);
  EXPECT_FALSE(prompts.paperSetups().back().metric);
  EXPECT_EQ(page->paper()->paperSize(), 5);
  EXPECT_EQ(commits.commits, before + 1);
}

TEST_F(PageSetupDialogsTest, ARedHeaderFontStoresRedAndItsSize) {
  Ui::ScopedPrompts scoped(prompts);
  TTodoPageSetupForm form;
  Ui::Font red;
  red.name = "DejaVu Serif";
  red.setSize(14);
  red.style = Ui::fsBold;
  red.color = Ui::rgb(255, 0, 0);
  prompts.answerFont(red);
  ASSERT_TRUE(edit(form, page, [](TPageSetupForm& f) {
    f.SpeedButton1->click();
    EXPECT_EQ(f.HdrFontPanel->caption(), "DejaVu Serif, 14");
    // The panel names the chosen font in its caption but keeps its own 8 point black lettering, so
    // a huge or pale choice stays readable. The colour appears as the background of HederPanel
    // instead.
    EXPECT_EQ(f.HdrFontPanel->font().pointSize(), 8);
    EXPECT_EQ(f.HdrFontPanel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(f.HederPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
  }));
  const LogFontDescription font = page->header()->font();
  EXPECT_EQ(font.faceName, "DejaVu Serif");
  // 14 * 96 / 72 is 18.67, rounded to 19. The minus sign is the Windows convention for a character
  // height as opposed to a cell height.
  EXPECT_EQ(font.height, -19);  // 14 points at 96 pixels an inch
  EXPECT_EQ(font.weight, 700);
  // Red sits in the low byte of the stored colour, so 0x0000FF is pure red and not blue.
  EXPECT_EQ(page->header()->color(), 0x0000FF);
  // The footer kept its font.
  EXPECT_EQ(page->footer()->font().weight, 400);

  // Shown again: the face and size in the panel, red beside it.
  ASSERT_TRUE(edit(form, page, [](TPageSetupForm& f) {
    // A height of 19 pixels works out at 19 * 72 / 96 = 14.25 points, so the caption has to come
    // back to the whole 14.
    EXPECT_EQ(f.HdrFontPanel->caption(), "DejaVu Serif, 14");
    EXPECT_EQ(f.HederPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
  }));
}

TEST_F(PageSetupDialogsTest, TheClientsDialogsServeEachKindOfSet) {
  ClientPageSetupDialogs dialogs;
  PageSetupDialogs::install(&dialogs);
  std::vector<std::string> opened;
  for (DBPageProperties* set : std::vector<DBPageProperties*>{page, project, timesheet, plain}) {
    QTimer::singleShot(0, [&] {
      // The set opens its own dialog here and the test holds no form, so the open one is found as
      // the active modal widget.
      QWidget* w = QApplication::activeModalWidget();
      // A failed ASSERT leaves only this lambda, not the test; it keeps the lines below from using
      // a null widget.
      ASSERT_NE(w, nullptr);
      opened.push_back(w->objectName().toStdString());
      dynamic_cast<TPageSetupForm*>(w)->OkBtn->click();
    });
    EXPECT_TRUE(set->pageSetup());
  }
  // The installed object is a local of this test, so it is taken out before it is destroyed and
  // the pointer would dangle.
  PageSetupDialogs::install(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"TodoPageSetupForm", "ProjectPageSetupForm", "TimeSheetPageSetupForm",
                                              "PageSetupForm"}));
  // One commit for each of the four sets, although nothing was changed in the dialogs: OK stores
  // in any case.
  EXPECT_EQ(commits.commits, 4);
}

}  // namespace
}  // namespace PrintTest

#include "ClientPrintPlatform.h"

namespace PrintTest {
namespace {

TEST_F(PageSetupDialogsTest, TheClientsPlatformGivesNewPaperItsMarginsAndDatesTheLocalesFormat) {
  ClientPrintPlatform platform;
  PrintPlatform::install(&platform);
  DBPaperProperties* paper = nullptr;
  // Made after the platform is installed, because the new paper takes its defaults from whichever
  // platform is current at that moment.
  inBlock([&] { paper = new (storage.get()) DBPaperProperties(); });
  // No print server here: the locale's sheet (A4 in the C locale), landscape,
  // the page set-up dialog's 25 mm all round.
  EXPECT_EQ(paper->paperSize(), 9);
  EXPECT_EQ(paper->orientation(), 2);
  EXPECT_TRUE(paper->metricMargins());
  // Metric margins count hundredths of a millimetre, so 2500 is 25 mm.
  for (int side = 0; side < 4; ++side) EXPECT_EQ(paper->margin(side), 2500) << side;
  const std::string when = PrintPlatform::current().formatPrintTime(Vexil::DateTime::GDateTime(2026, 3, 9, 14, 5, 0, 0));
  // Looks for the parts separately, so the order and punctuation of the date are left to the
  // locale.
  EXPECT_NE(when.find("2026"), std::string::npos) << when;
  EXPECT_NE(when.find("March"), std::string::npos) << when;
  EXPECT_NE(when.find("14:05"), std::string::npos) << when;
  EXPECT_FALSE(PrintPlatform::current().defaultGuiFont().faceName.empty());
  PrintPlatform::install(nullptr);
}

}  // namespace
}  // namespace PrintTest
