// The master's id map (its .gim file) cut behind the storage's back: the
// open is refused with a storage error that names the file and the way
// out, never an assertion.
#include <gtest/gtest.h>

#include <filesystem>

#include "ServerTxnSupport.h"
#include "_OdbStorageDamagedError.h"
#include "_OdbStorageImp.h"

namespace fs = std::filesystem;
using namespace ServerTxnTest;

namespace {

class DamagedIdMap : public ServerStorageTest, public ::testing::WithParamInterface<std::uintmax_t> {};

TEST_P(DamagedIdMap, TheOpenIsRefusedNamingTheMapAndTheWayOut) {
  for (std::uint32_t i = 0; i < 3000; ++i) new (storage.get()) TxnItem;
  commitAndBegin();
  const std::string map = storage->imp()->globalIdMapPath().c_str();
  storage->rollbackAll();
  ASSERT_EQ(storage->close(), 1);
  storage.reset();
  const std::uintmax_t cut = std::min<std::uintmax_t>(GetParam(), fs::file_size(map) / 2);
  fs::resize_file(map, cut);

  std::string message;
  try {
    storage = openMaster(dir.path("master"));
    ADD_FAILURE() << "the storage opened with its id map cut to " << cut << " bytes";
  } catch (const Vexil::Odb::OdbStorageDamagedError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(map), std::string::npos) << message;
  EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cuts, DamagedIdMap, ::testing::Values(std::uintmax_t(20), std::uintmax_t(4096),
                                                               std::uintmax_t(1) << 40));

}  // namespace
