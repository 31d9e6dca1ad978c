// The change log's chunks come from the server and are read in memory: a
// chunk that expands past its limit (or holds more than its one record) is
// refused with the archive's error, and reading it takes no more memory
// than the limit however much the chunk claims. Real chunks still read back.
#include <gtest/gtest.h>

#include <string>

#include "DbLog.h"
#include "Storage/_vsafile.h"
#include "SyncBlobContent.h"
#include "Tests/Support/CraftedArchive.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;
using Vexil::Testing::CraftedArchive;

namespace {

class ChangeLogLimits : public ModelStoreTest {
protected:
  // A log with one full chunk of real entries, the longest 4000 bytes.
  SyncRawLog* fullLog() {
    const std::uint32_t group = newGroup();
    auto* log = new (storage.get()) SyncRawLog(group);
    for (std::uint32_t i = 0; i < SyncRawLog::ELEMS_PER_BLOB; ++i)
      log->append(0, std::string(i % 4001, char('a' + i % 26)), i);
    return log;
  }
  // The chunk's content replaced by a crafted archive.
  static void replaceChunk(SyncLogBlob* chunk, const CraftedArchive& archive) {
    std::unique_ptr<Vexil::Streams::SizedStream> stream = openSyncBlobContent(chunk);
    stream->setSize(0);
    stream->seek(0, 0);
    stream->writeExact(archive.bytes().data(), unsigned(archive.bytes().size()));
  }
  static std::string errorOf(SyncRawLog* log, std::uint32_t index) {
    try {
      log->getItem(index);
    } catch (const Vexil::Storage::VsaFileError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not an archive error: ") + e.what();
    }
    return "";
  }
};

TEST_F(ChangeLogLimits, RealChunksReadBack) {
  SyncRawLog* log = fullLog();
  ASSERT_EQ(log->chunkCount(), 1u);
  for (std::uint32_t i : {0u, 1u, 4000u % SyncRawLog::ELEMS_PER_BLOB, SyncRawLog::ELEMS_PER_BLOB - 1}) {
    const RawLogItem item = log->getItem(i);
    EXPECT_EQ(item.text, std::string(i % 4001, char('a' + i % 26))) << i;
    EXPECT_EQ(item.accountId, i);
  }
}

TEST_F(ChangeLogLimits, ACraftedChunkIsRefusedWithinBoundedMemory) {
  SyncRawLog* log = fullLog();
  SyncLogBlob* chunk = log->chunkAt(0);
  // A second record besides "rawlog": one too many.
  replaceChunk(chunk, CraftedArchive().addZeros("extra", 10).addZeros("rawlog", 10));
  EXPECT_EQ(errorOf(log, 0), "The archive holds more than 1 files");

  // 6 MB that claim 1 GiB: refused at the limit, long before.
  replaceChunk(chunk, CraftedArchive().addZeros("rawlog", 1ull << 30));
  const bool measured = Vexil::Testing::resetPeakMemory() == 0;
  const long long before = Vexil::Testing::peakMemory();
  EXPECT_EQ(errorOf(log, 0), "File rawlog in the archive is larger than 67108864 bytes");
  if (measured) {
    const long long grown = Vexil::Testing::peakMemory() - before;
    EXPECT_LT(grown, 200ll << 20) << "peak memory grew by " << grown << " bytes";
  }
}

}  // namespace
