/*
 * Tests the stream base classes, the dword checksum, and the file classes beneath FileStream. Two
 * small in-memory streams play an awkward partner, one giving data in small pieces and the other
 * accepting a scripted number of bytes, to exercise the loops in readExact and writeExact. The
 * file tests work in a fresh directory and look at the same file through FileStream, DiskFile and
 * stat. The two layers report trouble differently: DiskFile returns false or -1 and leaves the
 * reason in errno, while FileStream turns many failures into exceptions with a text.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "_assert.h"
#include "_binfile.h"
#include "_streams.h"

using namespace Vexil::Streams;
using namespace Vexil::BinFiles;

namespace stream_tests {

// A source handing out at most `chunk` bytes per call.
class ChunkedIn : public InStream {
public:
  // The chunk limit forces a caller that wants more to come back several times.
  ChunkedIn(std::string data, int chunk) : fData(std::move(data)), fChunk(chunk) {}
  int read(void* buffer, int count) override {
    // Tested before anything else, so the stream fails even while data is left, which is how a
    // real read error looks.
    if (fFail) return -1;
    // At the end of the data the remainder is 0 and so is the result, which means "no more" as
    // opposed to -1 for failure. The cast is needed because std::min over a list wants one common
    // type.
    int n = std::min({count, fChunk, static_cast<int>(fData.size() - fPos)});
    std::memcpy(buffer, fData.data() + fPos, static_cast<size_t>(n));
    fPos += static_cast<size_t>(n);
    return n;
  }
  std::string fData;
  int fChunk;
  size_t fPos = 0;
  bool fFail = false;
};

// A sink answering a scripted list of counts.
class ScriptedOut : public OutStream {
public:
  explicit ScriptedOut(std::vector<int> answers) : fAnswers(std::move(answers)) {}
  int write(const void* data, int count) override {
    // The scripted answers are used up in order; after that a call accepts everything offered. The
    // next line caps an answer at the offered count, so the script cannot claim bytes it was never
    // given.
    int n = fCall < fAnswers.size() ? fAnswers[fCall++] : count;
    if (n > count) n = count;
    // Answers of 0 or below store nothing but are still returned, which lets a test script a
    // stalled or failed write.
    if (n > 0) fData.append(static_cast<const char*>(data), static_cast<size_t>(n));
    return n;
  }
  std::vector<int> fAnswers;
  size_t fCall = 0;
  std::string fData;
};

// Only the directory is made in advance; fPath does not exist until a test opens it with a
// creating mode.
class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexil_stream_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    fPath = fDir + "/data.bin";
  }
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }
  std::string fDir, fPath;
};

// Gives the message of a StreamError, or a fixed text when nothing was thrown. Exceptions of other
// types pass through and fail the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const StreamError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace stream_tests
using namespace stream_tests;

TEST(Streams, ReadExactAssemblesChunksAndStopsAtEnd) {
  ChunkedIn in("abcdefghij", 3);
  char buf[10];
  // Ten bytes in pieces of at most three take four reads: 3, 3, 3 and 1.
  in.readExact(buf, 10);
  EXPECT_EQ(std::string(buf, 10), "abcdefghij");
  // Asking for nothing succeeds even at the end of the data; only the request for one more byte
  // fails.
  in.readExact(buf, 0);
  try {
    in.readExact(buf, 1);
    FAIL();
  } catch (const InStream::Error& e) {
    EXPECT_STREQ(e.what(), "No more data to read.");
  }
  ChunkedIn failing("abc", 3);
  failing.fFail = true;  // a failed read is never counted as data
  EXPECT_THROW(failing.readExact(buf, 2), InStream::Error);
}

TEST(Streams, WriteExactReportsBytesWrittenBeforeFailure) {
  // After ten of the 25 bytes the sink answers 0 or -1. Both must end the loop, since retrying on
  // 0 could go on forever, and neither may alter the reported count of 10.
  for (int failure : {0, -1}) {
    ScriptedOut out({10, failure});
    std::string data(25, 'x');
    try {
      out.writeExact(data.data(), 25);
      FAIL();
    } catch (const OutStream::Error& e) {
      EXPECT_STREQ(e.what(), "Error writing to stream");
      EXPECT_EQ(e.count(), 10u);
    }
  }
  ScriptedOut partial({4, 4});
  // Short writes are no error: the sink takes 4, 4 and then the remaining 3 bytes.
  partial.writeExact("abcdefghijk", 11);
  EXPECT_EQ(partial.fData, "abcdefghijk");

  ScriptedOut word({});
  // The value goes out low byte first, whatever the byte order of the machine.
  EXPECT_EQ(word.writeUInt32(0x04030201), 4);
  EXPECT_EQ(word.fData, std::string("\x01\x02\x03\x04", 4));
}

TEST(Streams, DwordChecksumPhases) {
  const unsigned char bytes[] = {1, 2, 3, 4, 5};
  unsigned phase = 0;
  // Bytes are summed as little-endian dwords: 0x04030201 from the first four plus 5 gives
  // 0x04030206. The phase is the number of bytes missing to a full dword, 3 after five bytes and 1
  // after three, and tells the next call where to go on.
  EXPECT_EQ(addDwordChecksum(bytes, 5, 0, phase), 0x04030206u);
  EXPECT_EQ(phase, 3u);

  phase = 0;
  uint32_t sum = addDwordChecksum(bytes, 3, 0, phase);
  EXPECT_EQ(phase, 1u);
  sum = addDwordChecksum(bytes + 3, 2, sum, phase);
  EXPECT_EQ(phase, 3u);
  EXPECT_EQ(sum, 0x04030206u);

  // Every split of a longer sequence, including pieces shorter than the phase.
  unsigned char data[23];
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(0x91 + 37 * i);
  unsigned wholePhase = 0;
  const uint32_t whole = addDwordChecksum(data, sizeof data, 0x565341AA, wholePhase);
  // Cuts the 23 bytes into three pieces at each pair of positions, empty pieces included. Sum and
  // phase must match the single pass, so callers may hand over data in buffers of any length.
  for (unsigned a = 0; a <= sizeof data; ++a) {
    for (unsigned b = a; b <= sizeof data; ++b) {
      unsigned ph = 0;
      uint32_t s = addDwordChecksum(data, a, 0x565341AA, ph);
      s = addDwordChecksum(data + a, b - a, s, ph);
      s = addDwordChecksum(data + b, sizeof data - b, s, ph);
      ASSERT_EQ(s, whole) << a << "," << b;
      ASSERT_EQ(ph, wholePhase);
    }
  }
  unsigned ph = 0;
  uint32_t s = 0;
  for (unsigned i = 0; i < sizeof data; ++i) s = addDwordChecksum(data + i, 1, s, ph);
  // The start value is simply added in modulo 2^32, so a sum begun at 0 can be completed with it
  // afterwards.
  EXPECT_EQ(s + 0x565341AA, whole);
}

TEST_F(FileTest, FileStreamRoundTripSizeAndTruncate) {
  FileStream out(fPath.c_str(), kGenericReadWrite, kCreateAlways, kShareRead);
  out.open();
  OutStream& o = out;
  o.writeExact("hello world", 11);
  EXPECT_EQ(out.getPos(), 11);
  out.setPos(6);
  EXPECT_EQ(out.getSize(), 11);
  EXPECT_EQ(out.getPos(), 6);  // getSize keeps the position
  // Writing six bytes from position 6 replaces "world" and makes the file one byte longer, 12 in
  // all.
  o.writeExact("WORLD!", 6);
  // The second argument is the origin: 0 start, 1 current position, 2 end. From 12 these give 12 -
  // 3 = 9 and 12 - 2 = 10, and a target before the start returns -1 without moving.
  EXPECT_EQ(out.seek(-3, 1), 9);
  EXPECT_EQ(out.seek(-2, 2), 10);
  EXPECT_EQ(out.seek(-20, 0), -1);
  out.setPos(0);
  char buf[12] = {};
  InStream& i = out;
  i.readExact(buf, 12);
  EXPECT_EQ(std::string(buf, 12), "hello WORLD!");
  EXPECT_EQ(out.read(buf, 5), 0);  // end of file: 0, not -1
  // Besides cutting the file this moves the position, from 12 to the new end at 5.
  out.setSize(5);
  EXPECT_EQ(out.getPos(), 5);
  EXPECT_EQ(out.getSize(), 5);
  out.setSize(0);
  EXPECT_EQ(out.getPos(), 0);
  EXPECT_EQ(out.getSize(), 0);
  out.close();
  struct stat st {};
  ASSERT_EQ(stat(fPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTest, FileStreamErrorTexts) {
  std::string missing = fDir + "/missing.bin";
  FileStream in(missing.c_str(), kGenericRead, kOpenExisting, kShareRead);
  EXPECT_EQ(errorOf([&] { in.open(); }), "Cannot open file " + missing + ", No such file or directory\n");
  char buf[4];
  EXPECT_EQ(errorOf([&] { in.read(buf, 4); }), "Cannot read from closed file");
  EXPECT_EQ(errorOf([&] { in.seek(0, 0); }), "Cannot read from closed file");
  EXPECT_EQ(errorOf([&] { in.setSize(0); }), "Cannot read from closed file");
  // Caught by hand because the check needs the byte count, which errorOf does not pass on.
  try {
    in.write(buf, 4);
    FAIL();
  } catch (const OutStream::Error& e) {
    EXPECT_STREQ(e.what(), "Cannot write to closed file");
    EXPECT_EQ(e.count(), 0u);
  }
  EXPECT_THROW(in.read(buf, 4), InStream::Error);

  FileStream s(fPath.c_str(), kGenericReadWrite, kCreateAlways, kShareReadWrite);
  s.open();
  s.open();  // already open: nothing happens
  // Only origins 0 to 2 exist; another value is a programming error and trips an assertion instead
  // of raising a StreamError.
  EXPECT_THROW(s.seek(0, 3), Vexil::Debug::ExAssertFailed);
  // Positions above the 32-bit range stop with an error instead of wrapping.
  s.setPos(INT_MAX - 2);
  EXPECT_THROW(s.seek(10, 1), StreamError);
  // The position is 2147483645. Four bytes would end at 2147483649, past INT_MAX, so nothing is
  // written; two bytes end exactly at the limit and are allowed.
  EXPECT_EQ(s.write("abcd", 4), -1);
  EXPECT_EQ(s.write("ab", 2), 2);
  // rfind with start 0 only tests whether the message begins with this text; the system's reason
  // after it is left open.
  EXPECT_EQ(errorOf([&] { s.setSize(-1); }).rfind("Cannot set size of file " + fPath + ", ", 0), 0u);
  // A file grown past 2 GB by someone else has no 32-bit size.
  ASSERT_EQ(truncate(fPath.c_str(), 3ll << 30), 0);
  // 3ll << 30 is 3221225472 bytes, above INT_MAX. The stream throws, while the DiskFile below it
  // answers -1.
  EXPECT_THROW(s.getSize(), StreamError);
  EXPECT_EQ(s.file()->size(), -1);
}

TEST_F(FileTest, BorrowedFileOutlivesStream) {
  DiskFile file(fPath.c_str(), kGenericReadWrite, kCreateAlways, kShareReadWrite);
  ASSERT_TRUE(file.open());
  int fd = file.handle();
  {
    // Built from a pointer, the stream only borrows the file: leaving this block destroys the
    // stream but must not close the descriptor. The position is shared too, hence tell() gives 3
    // afterwards.
    FileStream s(&file);
    s.writeExact("abc", 3);
  }
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(file.handle(), fd);
  EXPECT_EQ(file.tell(), 3);
  EXPECT_EQ(file.size(), 3);
}

TEST_F(FileTest, DiskFileReopenCloseAndShareLocks) {
  DiskFile f(fPath.c_str(), kGenericReadWrite, kCreateAlways, kShareRead);
  EXPECT_FALSE(f.isOpen());
  // A closed file answers -1 even to a request for zero bytes, so the state is tested before the
  // count.
  EXPECT_EQ(f.read(nullptr, 0), -1);
  ASSERT_TRUE(f.open());
  EXPECT_EQ(f.size(), 0);
  EXPECT_EQ(f.write("12345", 5), 5);
  EXPECT_EQ(f.seek(2, 0), 2);
  EXPECT_EQ(f.size(), 5);
  EXPECT_EQ(f.tell(), 2);  // size keeps the position
  EXPECT_TRUE(f.flush());
  ASSERT_TRUE(f.open());   // reopening with "create always" truncates again
  EXPECT_EQ(f.size(), 0);
  EXPECT_EQ(f.write("12345", 5), 5);

  // We write and deny writing to others: a reader that also denies writing is
  // refused (and must not truncate), one that allows writing gets in.
  DiskFile trunc(fPath.c_str(), kGenericReadWrite, kCreateAlways, kShareRead);
  // The refusal must come before the truncation that "create always" brings, or the five bytes of
  // f would be lost; the size check below proves the order.
  EXPECT_FALSE(trunc.open());
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(f.size(), 5);
  DiskFile strictReader(fPath.c_str(), kGenericRead, kOpenExisting, kShareRead);
  EXPECT_FALSE(strictReader.open());
  DiskFile sharingReader(fPath.c_str(), kGenericRead, kOpenExisting, kShareReadWrite);
  ASSERT_TRUE(sharingReader.open());
  char buf[8];
  // A request for more than is left returns what there is, 5 of 8, and the next read returns 0 for
  // the end.
  EXPECT_EQ(sharingReader.read(buf, 8), 5);
  EXPECT_EQ(sharingReader.read(buf, 8), 0);

  f.close();
  f.close();  // closing a closed file does nothing
  // Closing f gives up its claim on the file, so the reader that was refused earlier can be opened
  // now with the same object.
  EXPECT_TRUE(strictReader.open());
  EXPECT_EQ(std::string(f.fileName().c_str()), fPath);

  DiskFile fresh((fDir + "/new.bin").c_str(), kGenericReadWrite, kCreateNew, kShareNone);
  ASSERT_TRUE(fresh.open());
  DiskFile again((fDir + "/new.bin").c_str(), kGenericReadWrite, kCreateNew, kShareNone);
  // The first holder also shares nothing, yet the reason has to be EEXIST and not EBUSY: "create
  // new" fails on the existing name before sharing matters.
  EXPECT_FALSE(again.open());
  EXPECT_EQ(errno, EEXIST);
}
