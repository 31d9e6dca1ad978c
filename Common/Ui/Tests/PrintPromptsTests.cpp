// The scripted answers of the print and paper dialogs, and the paper codes
// behind them.
#include <gtest/gtest.h>

#include "Ui/PaperCodes.h"
#include "Ui/PrintPrompts.h"

using namespace Ui;

TEST(PrintAnswers, TheWordSaysFileRangeCopiesCollationAndSheet) {
  PrintDialogSetup offered;
  offered.maxPage = 5;
  // Paper and orientation come from the offered setup when the word does not name them, as in the
  // first two cases.
  offered.paperCode = 9;
  offered.orientation = kLandscape;
  struct Case {
    const char* word;
    const char* file;
    bool range;
    int from, to, copies;
    bool collate;
    int paper, orientation;
  };
  const Case cases[] = {
      {"todo.pdf", "/run/todo.pdf", false, 0, 0, 1, false, 9, kLandscape},
      {"out/a.pdf,pages=2-3,copies=2,collate", "/run/out/a.pdf", true, 2, 3, 2, true, 9, kLandscape},
      {"/abs/b.pdf,portrait,paper=1", "/abs/b.pdf", false, 0, 0, 1, false, 1, kPortrait},
      {"c.pdf,paper=Letter,landscape,pages=5-5", "/run/c.pdf", true, 5, 5, 1, false, 1, kLandscape},
  };
  for (const Case& c : cases) {
    PrintDialogChoice choice;
    EXPECT_EQ(parsePrintAnswer(c.word, offered, "/run", choice), "") << c.word;
    EXPECT_EQ(choice.outputFile, c.file) << c.word;
    EXPECT_EQ(choice.pageRange, c.range) << c.word;
    EXPECT_EQ(choice.fromPage, c.from) << c.word;
    EXPECT_EQ(choice.toPage, c.to) << c.word;
    EXPECT_EQ(choice.copies, c.copies) << c.word;
    EXPECT_EQ(choice.collate, c.collate) << c.word;
    EXPECT_EQ(choice.paperCode, c.paper) << c.word;
    EXPECT_EQ(choice.orientation, c.orientation) << c.word;
  }
  PrintDialogChoice ignored;
  // Pages count from 1 and must not pass maxPage, so 0-2 and 4-6 fail against 5 pages, and 3-2
  // runs backwards. Zero copies, an unknown paper code and an unknown option are refused as well.
  for (const char* bad : {"", "a.pdf,pages=0-2", "a.pdf,pages=4-6", "a.pdf,pages=3-2", "a.pdf,copies=0",
                          "a.pdf,paper=99", "a.pdf,duplex"})
    EXPECT_NE(parsePrintAnswer(bad, offered, "/run", ignored), "") << bad;
}

TEST(PrintAnswers, ThePaperWordKeepsWhatItDoesNotSay) {
  // Margins are whole numbers in hundredths of a millimetre when the last field is true, so 2500
  // is 25 mm. When it is false they are thousandths of an inch, so 0.5 is 500.
  PaperSetup record{9, kLandscape, {2500, 2500, 2500, 2500}, true};
  PaperSetup paper;
  EXPECT_EQ(parsePaperAnswer("portrait", record, paper), "");
  EXPECT_EQ(paper, (PaperSetup{9, kPortrait, {2500, 2500, 2500, 2500}, true}));
  EXPECT_EQ(parsePaperAnswer("landscape,paper=5,margins=1/0.5/1/0.75,in", record, paper), "");
  EXPECT_EQ(paper, (PaperSetup{5, kLandscape, {1000, 500, 1000, 750}, false}));
  EXPECT_EQ(parsePaperAnswer("portrait,margins=20/15/20/15,mm", record, paper), "");
  // Paper is 9 again and not the 5 of the call before: each answer starts from record, and paper
  // only receives the result.
  EXPECT_EQ(paper, (PaperSetup{9, kPortrait, {2000, 1500, 2000, 1500}, true}));
  // An answer fails on an unknown orientation, on three margins instead of four, on margins
  // without a unit and on a paper that is neither a known code nor a name.
  for (const char* bad : {"sideways", "portrait,margins=1/2/3,mm", "portrait,margins=1/2/3/4", "portrait,paper=x"})
    EXPECT_NE(parsePaperAnswer(bad, record, paper), "") << bad;
}

TEST(PaperCodes, SheetsAndCodesBothWays) {
  // The second argument is the stored code. With 0 there is none to keep, and the size alone
  // decides.
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::A4), 0), 9);
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::Letter), 0), 1);
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::Legal), 0), 5);
  // Codes that share a size keep the stored one; a size without a code
  // keeps what was stored.
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::A4), 10), 10);
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::Letter), 18), 18);
  EXPECT_EQ(paperCodeOf(QPageSize(QPageSize::A6), 9), 9);
  // Passing the code as the stored one matters: by size alone 10 would come back as 9 and 18 as 1.
  for (int code = 1; code <= 26; ++code)
    EXPECT_EQ(paperCodeOf(pageSizeOfPaperCode(code), code), code) << code;
  EXPECT_EQ(pageSizeOfPaperCode(0).id(), QPageSize::A4);
  EXPECT_EQ(paperCodeOfText("a4"), 9);
  EXPECT_EQ(paperCodeOfText("Letter Small"), 2);
  // Codes end at 26, and 0 stands for a text that names no paper.
  EXPECT_EQ(paperCodeOfText("27"), 0);
}
