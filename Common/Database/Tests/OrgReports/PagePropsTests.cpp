// Page settings: the defaults of new page sets, the info texts of the
// variants, the printed header and footer strings with an injected clock,
// user and locale, and the platform hook behind fonts and paper.
#include <string>
#include <vector>

#include "DbPageProps.h"
#include "ModelHost.h"
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace page_props_tests {

using namespace ModelTest;

namespace {

// A Monday at 14:05, which appears as such in the long default format and as "9.3.2026, 14h" in
// FakePlatform's.
GDateTime fixedNow() { return GDateTime(2026, 3, 9, 14, 5, 0, 0); }

class FakeHost : public ModelHost {
public:
  std::string userName() const override { return "ann"; }
};

// A locale of its own, and a system font and printer of its own.
class FakePlatform : public PrintPlatform {
public:
  LogFontDescription defaultGuiFont() const override {
    LogFontDescription f;
    f.height = -13;
    f.weight = 700;
    f.faceName = "Client Sans";
    return f;
  }
  PaperDefaults defaultPaper() const override {
    // Counts the calls, so a test can tell whether the answer was kept or asked for again.
    ++asked;
    PaperDefaults p;
    p.paperSize = 1;
    p.margins[0] = 1000;
    p.margins[3] = 500;
    p.metricMargins = 1;
    return p;
  }
  std::string formatPrintTime(const GDateTime& t) const override {
    // The hour is a whole-number division: 14:05 is 50700000 ms, and divided by 3600000 that gives
    // 14.
    return std::to_string(t.day()) + "." + std::to_string(t.month()) + "." + std::to_string(t.year()) + ", " +
           std::to_string(t.msOfDay() / 3600000) + "h";
  }
  // Mutable because defaultPaper() is const and still has to count.
  mutable int asked = 0;
};

// The printed texts depend on a global host, clock and platform. SetUp() installs a known user and
// time; a test that needs a platform or dialogs installs its own, and TearDown() clears all four.
class PageProps : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    ModelHost::install(&host);
    Vexil::DateTime::setNowSource(&fixedNow);
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    ModelHost::install(nullptr);
    // The tests install objects from their own stack, which are gone by now. Clearing the pointers
    // here keeps the next test from reaching them, even when an assertion ended the test early.
    PrintPlatform::install(nullptr);
    PageSetupDialogs::install(nullptr);
    ModelStoreTest::TearDown();
  }
  FakeHost host;
};

TEST_F(PageProps, PrintStringsFollowTheFlags) {
  FakePlatform locale;
  PrintPlatform::install(&locale);
  struct Case {
    const char* name;
    const char* custom;
    std::uint8_t date, user, page, product;
    std::vector<std::string> info;
    int pageNumber;
    const char* text;
  };
  // Each row fixes where line breaks fall. Custom text gets a CR LF only if it does not already
  // end in one, info strings are joined without a separator, and page number 0 is printed like any
  // other. After the product line the page text has no closing CR LF, and the user name starts a
  // line of its own.
  const std::vector<Case> cases = {
      {"plain footer", "", 1, 1, 1, 0, {}, 3, "Printed by ann at 9.3.2026, 14h\r\nPage 3\r\n"},
      {"measuring pass", "", 1, 1, 1, 0, {}, 0, "Printed by ann at 9.3.2026, 14h\r\nPage 0\r\n"},
      {"custom text only", "Draft", 0, 0, 0, 0, {}, 1, "Draft\r\n"},
      {"custom text ending in CR LF", "Draft\r\n", 0, 0, 0, 0, {}, 1, "Draft\r\n"},
      {"product line", "", 0, 0, 0, 1, {}, 1, "Printed using Tolm Ostrel\r\n"},
      {"product line and page", "", 0, 0, 1, 1, {}, 2, "Printed using Tolm Ostrel\r\nPage 2"},
      {"product line and user", "", 0, 1, 0, 1, {}, 1, "Printed using Tolm Ostrel\r\n by ann\r\n"},
      {"date only", "", 1, 0, 0, 0, {}, 1, "Printed at 9.3.2026, 14h\r\n"},
      {"info strings joined", "Top", 0, 0, 0, 0, {"F", "Name"}, 1, "Top\r\nFName\r\n"},
      {"nothing", "", 0, 0, 0, 0, {}, 1, ""},
  };
  for (const Case& c : cases) {
    // A new object for each case, so no flag or text carries over from the row before.
    auto* hf = new (storage.get()) DBPageHeaderFooter();
    hf->setCustomText(c.custom);
    hf->setPrintDateTime(c.date != 0);
    hf->setPrintUserName(c.user != 0);
    hf->setPrintPageNumber(c.page != 0);
    hf->setPrintProductLine(c.product != 0);
    EXPECT_EQ(buildPrintString(*hf, c.info, c.pageNumber).text, c.text) << c.name;
  }
}

TEST_F(PageProps, HeadlessDefaultsAndTheInstalledPlatform) {
  // The fixed description of a server without a display.
  auto* set = new (storage.get()) DBPageProperties(0);
  PrintStrValue footer = buildPrintString(*set->footer(), {}, 1);
  EXPECT_EQ(footer.text, "Printed by ann at Monday, 9 March 2026, 14:05\r\nPage 1\r\n");
  EXPECT_EQ(footer.alignment, 2);  // right
  EXPECT_EQ(footer.font.faceName, "Sans Serif");
  EXPECT_EQ(footer.font.height, -11);
  EXPECT_EQ(footer.font.weight, 400);
  EXPECT_EQ(buildPrintString(*set->header(), {}, 1).alignment, 1);  // centred
  EXPECT_EQ(set->paper()->paperSize(), 9);
  EXPECT_EQ(set->paper()->orientation(), 2);
  EXPECT_EQ(set->paper()->margin(0), 0);
  EXPECT_FALSE(set->paper()->metricMargins());

  // The client's platform: asked once for the paper, whatever follows.
  FakePlatform client;
  PrintPlatform::install(&client);
  auto* first = new (storage.get()) DBPaperProperties();
  auto* second = new (storage.get()) DBPaperProperties();
  // Two paper objects were created but the platform was asked once; the second one still has its
  // margins, so the first answer is kept and reused.
  EXPECT_EQ(client.asked, 1);
  EXPECT_EQ(first->paperSize(), 1);
  EXPECT_EQ(second->margin(0), 1000);
  EXPECT_EQ(second->margin(3), 500);
  EXPECT_TRUE(second->metricMargins());
  // FakePlatform sets no orientation, and the value is the same 2 as without a platform.
  EXPECT_EQ(second->orientation(), 2);
  auto* hf = new (storage.get()) DBPageHeaderFooter();
  EXPECT_EQ(hf->font().faceName, "Client Sans");
  // Face names are cut to a LOGFONT's 31 characters.
  LogFontDescription longName;
  longName.faceName = std::string(40, 'x');
  // A LOGFONT face name has room for 32 characters including the terminating null, so 40
  // characters are cut to 31.
  hf->setFont(longName);
  EXPECT_EQ(hf->font().faceName, std::string(31, 'x'));
}

TEST_F(PageProps, VariantSetsAndTheirInfoTexts) {
  auto* project = new (storage.get()) DBProjectPageProperties(0);
  auto* todo = new (storage.get()) DBTodoPageProperties(0);
  auto* sheet = new (storage.get()) DBTimesheetPageProperties(0);
  EXPECT_TRUE(project->footer()->printPageNumber());
  EXPECT_FALSE(todo->footer()->printPageNumber());
  EXPECT_TRUE(sheet->footer()->printPageNumber());
  EXPECT_FALSE(project->stretchGanttToPage());
  EXPECT_NE(dynamic_cast<DBTodoPageHeaderFooter*>(todo->header()), nullptr);

  // The first string is the filter and the second the name; each variant arranges the two in its
  // own wording.
  const std::vector<std::string> info = {"Open tasks", "Apollo"};
  EXPECT_EQ(project->header()->infoText(info), "Project: Apollo [Filter : Open tasks] ");
  EXPECT_EQ(todo->header()->infoText(info), "Apollo [Filter: Open tasks] ");
  EXPECT_EQ(sheet->header()->infoText(info), "Apollo [Open tasks]");
  // With fewer than two strings there is no info text at all.
  EXPECT_EQ(project->header()->infoText({"Only one"}), "");
  // An empty filter drops the whole bracketed part together with the spaces around it.
  EXPECT_EQ(project->header()->infoText({"", "Apollo"}), "Project: Apollo");
  // The info text is used unchanged, trailing space included, and buildPrintString() only adds the
  // CR LF.
  EXPECT_EQ(buildPrintString(*project->header(), info, 1).text, "Project: Apollo [Filter : Open tasks] \r\n");
}

// Plays the user: it records which kind of dialog was asked for and, when told to accept, changes
// the orientation to 1 and keeps the paper size.
class ScriptedDialogs : public PageSetupDialogs {
public:
  bool pageSetup(DBPageProperties& set, Kind kind) override {
    kinds.push_back(kind);
    if (answer) set.paper()->setPaper(set.paper()->paperSize(), 1);
    return answer;
  }
  bool answer = true;
  std::vector<Kind> kinds;
};

TEST_F(PageProps, PageSetupGoesThroughTheInstalledDialogs) {
  auto* plain = new (storage.get()) DBPageProperties(0);
  auto* project = new (storage.get()) DBProjectPageProperties(0);
  // Without installed dialogs the call reports false, the same result as a cancelled dialog.
  EXPECT_FALSE(plain->pageSetup());  // no dialogs yet
  ScriptedDialogs dialogs;
  PageSetupDialogs::install(&dialogs);
  dialogs.answer = false;
  EXPECT_FALSE(project->pageSetup());
  // A refused dialog leaves the default orientation as it was.
  EXPECT_EQ(project->paper()->orientation(), 2);
  dialogs.answer = true;
  EXPECT_TRUE(plain->pageSetup());
  EXPECT_EQ(plain->paper()->orientation(), 1);
  // The refused call is recorded as well, but the very first one is not, since no dialogs were
  // installed then. The kind follows from the class of the page set.
  EXPECT_EQ(dialogs.kinds, (std::vector<PageSetupDialogs::Kind>{PageSetupDialogs::kProject, PageSetupDialogs::kPlain}));
}

}  // namespace

}  // namespace page_props_tests
