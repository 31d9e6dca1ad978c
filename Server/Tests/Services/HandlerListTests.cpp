// A service asks its connections' handlers to stop from another thread; a
// handler still being built or already being torn down must not be asked.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "Services.h"

namespace {

using namespace TolmServer;

// Holds in the middle of its constructor and of its destructor, before it
// joins and after it leaves its service's list.
class HoldingHandler final : public ClientRequestHandlerBase {
public:
  HoldingHandler(ServiceBase& owner, std::latch& building, std::latch& build)
      : ClientRequestHandlerBase(owner), fTearing(nullptr), fTear(nullptr) {
    building.count_down();
    build.wait();
    joinOwnersList();
  }
  ~HoldingHandler() override {
    leaveOwnersList();
    if (fTearing) fTearing->count_down();
    if (fTear) fTear->wait();
  }
  void holdTeardown(std::latch& tearing, std::latch& tear) {
    fTearing = &tearing;
    fTear = &tear;
  }
  void stop() override { ++fStops; }
  std::string description() const override { return "holding"; }
  std::string userName() const override { return "holder"; }

  std::atomic<int> fStops{0};

private:
  std::latch* fTearing;
  std::latch* fTear;
};

TEST(ServiceHandlers, OnlyWholeHandlersAreAskedToStop) {
  ConnectionThreads threads{4};
  ServiceBase service{"TCP", 0, SocketKind::Tcp, threads};
  service.setListenAddress("127.0.0.1");
  ASSERT_TRUE(service.start());

  // Half built: not on the list, so a stop passes it by.
  std::latch building(1), build(1);
  auto made = std::async(std::launch::async,
                         [&] { return std::make_unique<HoldingHandler>(service, building, build); });
  building.wait();
  EXPECT_TRUE(service.userNames().empty());
  ASSERT_TRUE(service.stop());
  build.count_down();
  std::unique_ptr<HoldingHandler> handler = made.get();
  EXPECT_EQ(handler->fStops.load(), 0);
  EXPECT_EQ(service.userNames(), std::vector<std::string>{"holder"});

  // Whole: asked.
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(service.stop());
  EXPECT_EQ(handler->fStops.load(), 1);

  // Being torn down: off the list first.
  ASSERT_TRUE(service.start());
  std::latch tearing(1), tear(1);
  handler->holdTeardown(tearing, tear);
  HoldingHandler* raw = handler.get();
  std::thread gone([&] { handler.reset(); });
  tearing.wait();
  EXPECT_TRUE(service.userNames().empty());
  ASSERT_TRUE(service.stop());
  EXPECT_EQ(raw->fStops.load(), 1);
  tear.count_down();
  gone.join();
}

}  // namespace
