// The connection history file: record layout, session lengths across
// midnight, appending after what the file holds, and never a partial record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "HistoryManager.h"
#include "PeerText.h"
#include "Tests/Support/TempDir.h"

namespace {

using TolmServer::HistoryElement;
using TolmServer::HistoryManager;
using TolmServer::kHistoryRecordSize;
using Vexil::DateTime::GDateTime;

// Reads the whole file in binary mode. A file that can't be opened gives an empty vector, so a
// test checks the size before it indexes into the result.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first: 10 49 0B 00 gives 0x000B4910, which is 739600. Each byte is
// widened before its shift, since a plain byte would be promoted to a signed int, which a top byte
// of 0x80 or more overflows when shifted by 24. There is no bounds check.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

TEST(HistoryRecord, SessionLengthBorrowsADayWhenTheMillisecondsGoNegative) {
  struct Case {
    GDateTime start;
    GDateTime end;
    std::int32_t days;
    std::int32_t ms;
  };
  // Days and milliseconds are subtracted apart, then a negative rest borrows a day. From the 10th
  // at 10:00 to the 13th at 9:00 is 3 days and -3600000 ms, so 2 days and 86400000 - 3600000 =
  // 82800000 ms.
  const Case cases[] = {
      // 23:59:59.500 to 00:00:00.250 of the next day
      {GDateTime(2026, 12, 12, 23, 59, 59, 500), GDateTime(2026, 12, 13, 0, 0, 0, 250), 0, 750},
      {GDateTime(2026, 12, 13, 8, 0, 0, 0), GDateTime(2026, 12, 13, 9, 30, 0, 0), 0, 5400000},
      {GDateTime(2026, 12, 10, 10, 0, 0, 0), GDateTime(2026, 12, 13, 9, 0, 0, 0), 2, 82800000},
      {GDateTime(2026, 12, 31, 12, 0, 0, 0), GDateTime(2027, 1, 1, 12, 0, 0, 0), 1, 0},
      {GDateTime(2026, 12, 13, 7, 0, 0, 0), GDateTime(2026, 12, 13, 7, 0, 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 makes an output that was never written fail, even in the cases that expect
    // 0.
    std::int32_t days = -1;
    std::int32_t ms = -1;
    TolmServer::sessionLength(c.start, c.end, days, ms);
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(HistoryRecord, LayoutKeepsFixedFieldsAndCutsLongTextsWithoutTerminator) {
  HistoryElement element;
  element.endTime = GDateTime::fromParts(739600, 86399999);
  element.computer = "192.168.1.20";
  element.user = std::string(60, 'u');
  element.days = 3;
  element.ms = 42;
  const auto record = TolmServer::encodeHistoryRecord(element);
  const std::vector<std::uint8_t> b(record.begin(), record.end());
  // Two 4-byte numbers, three 50-byte texts and two more 4-byte numbers make 166 bytes; four tabs
  // and the closing line feed bring it to 171. The offsets below follow from this order.
  ASSERT_EQ(b.size(), 171u);
  EXPECT_EQ(u32At(b, 0), 739600u);
  EXPECT_EQ(u32At(b, 4), 86399999u);
  for (std::size_t tab : {8u, 59u, 110u, 161u}) EXPECT_EQ(b[tab], 0x09) << tab;
  EXPECT_EQ(b[170], 0x0A);
  EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 21), "192.168.1.20");
  // A text shorter than its field is filled up with zero bytes to the full 50.
  for (std::size_t i = 21; i < 59; ++i) EXPECT_EQ(b[i], 0) << i;
  // The first 50 bytes of a 60-character login, no zero byte after them.
  EXPECT_EQ(std::string(b.begin() + 60, b.begin() + 110), std::string(50, 'u'));
  // The third text was left empty, yet its field keeps its full width, so the numbers behind it
  // stay at fixed offsets.
  for (std::size_t i = 111; i < 161; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(u32At(b, 162), 3u);
  EXPECT_EQ(u32At(b, 166), 42u);

  HistoryElement back;
  // A full field has no terminator, so decoding must stop at the field's width. The cut login
  // comes back as 50 characters, not 60.
  ASSERT_TRUE(TolmServer::decodeHistoryRecord(record.data(), back));
  EXPECT_EQ(back.user, std::string(50, 'u'));
  EXPECT_EQ(back.computer, element.computer);
  EXPECT_EQ(back.endTime, element.endTime);
}

// Texts as the monitor and the log show them: control bytes and what is no
// UTF-8 escaped, UTF-8 kept; shown twice, a text stays as it was shown once.
TEST(HistoryRecord, TextsKeepNoControlByteAndNothingThatIsNoUtf8) {
  struct Case {
    std::string text, shown, field;
  };
  const Case cases[] = {
      {"alice", "alice", "\"alice\""},
      {"a\nb\x1b[2J", "a\\x0ab\\x1b[2J", "\"a\\x0ab\\x1b[2J\""},
      {std::string("x\0y", 3), "x\\x00y", "\"x\\x00y\""},
      {"J\xc3\xbcrg \xe2\x82\xac \xf0\x9f\x98\x80", "J\xc3\xbcrg \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"J\xc3\xbcrg \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // A lone continuation byte, a cut sequence, an overlong form, a surrogate.
      {"\x80 \xc3 \xc0\xaf \xed\xa0\x80", "\\x80 \\xc3 \\xc0\\xaf \\xed\\xa0\\x80",
       "\"\\x80 \\xc3 \\xc0\\xaf \\xed\\xa0\\x80\""},
      {"say \"hi\" \\ \x7f", "say \"hi\" \\ \\x7f", "\"say \\\"hi\\\" \\\\ \\x7f\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TolmServer::shownText(c.text), c.shown);
    // This holds because shownText leaves a backslash as it is; doubling it would change an escape
    // such as \x0a on the second pass. Only logField escapes backslashes and quotes.
    EXPECT_EQ(TolmServer::shownText(c.shown), c.shown);
    EXPECT_EQ(TolmServer::logField(c.text), c.field);
  }
  HistoryElement stored;
  ASSERT_TRUE(TolmServer::decodeHistoryRecord(
      TolmServer::encodeHistoryRecord({GDateTime::fromParts(738000, 0), "10.0.0.7", "a\nb\x1b", "", 0, 0}).data(),
      stored));
  EXPECT_EQ(stored.user, "a\\x0ab\\x1b");
}

TEST(HistoryFile, AppendsAfterExistingRecordsAndCutsAPartialTailAtOpen) {
  Vexil::Testing::TempDir dir("history");
  const std::string path = dir.path("history");
  {
    HistoryManager history(path);
    ASSERT_TRUE(history.isOpen());
    EXPECT_TRUE(history.addHistoryElement(GDateTime::fromParts(1, 1), "a", "Anonymous", "", 0, 1));
    EXPECT_TRUE(history.addHistoryElement(GDateTime::fromParts(2, 2), "b", "Web", "", 0, 2));
  }
  // Two records of 171 bytes.
  EXPECT_EQ(fileBytes(path).size(), 342u);
  {
    // A crash left part of a record behind.
    std::ofstream tail(path, std::ios::binary | std::ios::app);
    // With these 50 bytes the file has 392, which is no multiple of 171.
    tail << std::string(50, 'x');
  }
  HistoryManager history(path);
  // Checked before anything is appended, so the cut must come from the open itself.
  EXPECT_EQ(fileBytes(path).size(), 342u);
  EXPECT_TRUE(history.addHistoryElement(GDateTime::fromParts(3, 3), "c", "carol", "", 0, 3));
  const auto bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 513u);
  EXPECT_EQ(u32At(bytes, 342), 3u);  // the next record starts at byte 342
  const auto elements = history.recentElements(2);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].user, "Web");
  EXPECT_EQ(elements[1].user, "carol");
  // The file's mode keeps it from other users.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A write that stops short (full disk) is cut back, so later records stay aligned.
ssize_t shortWrite(int fd, const void* data, std::size_t size) {
  // A 171-byte record leaves 100 bytes in the file while the caller is told -1, so the return
  // value doesn't reveal that anything was written. errno is set after the real write, which could
  // otherwise overwrite it.
  const ssize_t n = ::write(fd, data, size < 100 ? size : 100);
  errno = ENOSPC;
  return n == 100 ? -1 : n;
}

TEST(HistoryFile, ShortWriteIsCutBackAndLaterRecordsStayAligned) {
  Vexil::Testing::TempDir dir("history");
  const std::string path = dir.path("history");
  {
    HistoryManager history(path);
    ASSERT_TRUE(history.addHistoryElement(GDateTime::fromParts(1, 1), "a", "alice", "", 0, 1));
  }
  {
    HistoryManager failing(path, &shortWrite);
    EXPECT_FALSE(failing.addHistoryElement(GDateTime::fromParts(2, 2), "b", "bob", "", 0, 2));
    // Measured while the failing manager is still open: the failed append has to cut its own 100
    // bytes, as a later open would also remove a partial tail and hide the difference.
    EXPECT_EQ(fileBytes(path).size(), 171u);
  }
  HistoryManager history(path);
  ASSERT_TRUE(history.addHistoryElement(GDateTime::fromParts(3, 3), "c", "carol", "", 0, 3));
  const auto elements = history.recentElements(10);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1].user, "carol");
}

TEST(HistoryFile, ConcurrentAppendsNeverInterleave) {
  Vexil::Testing::TempDir dir("history");
  HistoryManager history(dir.path("history"));
  constexpr int kThreads = 4;
  constexpr int kRecords = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&history, t] {
      // The results are not looked at here; a lost record shows in the count of 200 below.
      for (int i = 0; i < kRecords; ++i)
        history.addHistoryElement(GDateTime::fromParts(t, i), "host-" + std::to_string(t), "user", "", 0, i);
    });
  for (std::thread& thread : threads) thread.join();
  const auto elements = history.recentElements(1000);
  ASSERT_EQ(elements.size(), std::size_t(kThreads * kRecords));
  // Each thread wrote its number both as the day and in the computer's name, so a record mixed
  // from two threads would disagree with itself. The order between threads is left open.
  for (const HistoryElement& element : elements)
    EXPECT_EQ(element.computer, "host-" + std::to_string(element.endTime.dayNumber()));
}

}  // namespace
