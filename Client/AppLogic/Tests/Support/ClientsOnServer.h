// A real server on a fresh data folder and test client processes, each on a
// profile folder of its own, for the tests that run several clients against
// one server.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "E2E/ClientProcess.h"

class ClientsOnServer : public ::testing::Test {
protected:
  using ClientProcess = ServerTest::ClientProcess;

  explicit ClientsOnServer(const char* profilesName) : profiles(profilesName) {}

  void SetUp() override {
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
  }
  void TearDown() override {
    server.signal(SIGTERM);
    server.waitExit();
  }
  // Starts client on the profile folder `name`, logged in as login; false
  // when the process did not start.
  bool launch(ClientProcess& client, const std::string& name, const std::string& login,
              const std::string& password) {
    const std::string dir = profiles.path(name);
    ::mkdir(dir.c_str(), 0700);
    return client.start(dir, folder.dataPort(), login, password);
  }
  // A client process on a new profile folder; its log-in answer.
  std::string start(ClientProcess& client, const std::string& name, const std::string& login,
                    const std::string& password) {
    if (!launch(client, name, login, password)) return "(not started)";
    return client.readLine().value_or("(no answer)");
  }
  // What the administrator shares with bob: the project "Plans" with its
  // task "Design", writable by the new account bob (password "b-secret").
  struct SharedPlans {
    std::string bob, project, task;
  };
  static SharedPlans sharePlansWithBob(ClientProcess& admin) {
    SharedPlans shared;
    EXPECT_EQ(admin.ask("fetch"), "OK first=1");
    shared.bob = ServerTest::answerField(admin.ask("add-account bob b-secret"), "id");
    EXPECT_FALSE(shared.bob.empty());
    const std::string added = admin.ask("add-project Plans Design");
    shared.project = ServerTest::answerField(added, "project");
    shared.task = ServerTest::answerField(added, "task");
    EXPECT_FALSE(shared.task.empty()) << added;
    EXPECT_EQ(admin.ask("grant " + shared.project + " " + shared.bob + " 2"), "OK");
    return shared;
  }
  // The administrator's project "Team" with its tasks Build and Test, both
  // started on 7 December 2026: bookings from the 8th on move no start.
  struct TeamTasks {
    std::string project, build, test;
  };
  static TeamTasks addTeamProject(ClientProcess& admin) {
    TeamTasks team;
    const std::string added = admin.ask("add-project Team Build Test");
    team.project = ServerTest::answerField(added, "project");
    team.build = ServerTest::answerField(added, "task");
    team.test = ServerTest::answerField(added, "task2");
    EXPECT_FALSE(team.test.empty()) << added;
    for (const std::string& task : {team.build, team.test})
      EXPECT_EQ(admin.ask("start-task " + task + " 2026-12-07"), "OK");
    return team;
  }
  static void quit(ClientProcess& client) {
    client.closeInput();
    EXPECT_EQ(client.waitExit(), 0);
  }
  // What the account reads, through a new profile: the projects shown
  // (their trees fetched) and every object its root reaches.
  std::string dumpAs(const std::string& profile, const std::string& login, const std::string& password,
                     const std::vector<std::string>& projects) {
    ClientProcess c;
    EXPECT_EQ(start(c, profile, login, password).rfind("OK account=", 0), 0u);
    EXPECT_EQ(c.ask("fetch"), "OK first=1");
    for (const std::string& p : projects) EXPECT_EQ(c.ask("show " + p).rfind("OK ", 0), 0u);
    const std::string file = profiles.path(profile + ".dump");
    EXPECT_EQ(c.ask("dump " + file).rfind("OK objects=", 0), 0u);
    quit(c);
    return ServerTest::readFile(file);
  }
  // Stops the running server and starts `next` on the same folder (its
  // start collects what nothing reaches).
  void restart(ServerTest::ServerProcess& running, ServerTest::ServerProcess& next) {
    running.signal(SIGTERM);
    ASSERT_EQ(running.waitExit(), 0);
    ASSERT_TRUE(folder.start(next));
    ASSERT_TRUE(next.waitReady()) << next.stderrText();
  }

  Vexil::Testing::TempDir profiles;
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
};
