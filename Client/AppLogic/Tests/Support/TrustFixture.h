// The accounts and projects of the server's trust-boundary tests, on a
// real server through real client processes: mgr manages project P; mem
// writes its task In, holds 3 on P and has a to-do on Out; eve has no
// right anywhere; pm may manage projects but has no right on P; mem also
// writes a project Q of her own.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ClientsOnServer.h"

class TrustFixture : public ClientsOnServer {
protected:
  // A put the server refused, as the client reports it.
  static constexpr const char* kRefused = "ERR The server refused the change: ";

  explicit TrustFixture(const char* profiles) : ClientsOnServer(profiles) {}

  void SetUp() override {
    ClientsOnServer::SetUp();
    if (HasFatalFailure()) return;
    admin = open("admin", "Admin", "");
    for (const char* login : {"mgr", "mem", "eve", "pm"}) {
      must(*admin, std::string("add-account ") + login + " pw-" + login);
      ids[login] = std::string("login:") + login;
    }
    must(*admin, "set-account " + ids["mgr"] + " 1 1");
    must(*admin, "set-account " + ids["pm"] + " 1 0");
    const std::string added = must(*admin, "add-project P Top");
    project = ServerTest::answerField(added, "project");
    top = ServerTest::answerField(added, "task");
    in = must(*admin, "add-task " + top + " In", "task");
    out = must(*admin, "add-task " + top + " Out", "task");
    must(*admin, "grant " + project + " " + ids["mgr"] + " 2");
    must(*admin, "grant " + project + " " + ids["mem"] + " 3");
    must(*admin, "checkout " + in);
    must(*admin, "grant " + in + " " + ids["mem"] + " 2");
    must(*admin, "checkin " + in);
    must(*admin, "checkout " + out);
    must(*admin, "grant " + out + " " + ids["mgr"] + " 2");
    must(*admin, "checkin " + out);
    memTodo = must(*admin, "add-todo " + out + " " + ids["mem"], "todo");
    mgrTodo = must(*admin, "add-todo " + out + " " + ids["mgr"], "todo");
    other = must(*admin, "add-project Q Q1", "project");
    must(*admin, "grant " + other + " " + ids["mem"] + " 2");
    for (const char* login : {"mgr", "mem", "eve", "pm"})
      clients[login] = open(login, login, std::string("pw-") + login);
  }
  void TearDown() override {
    for (auto& [login, client] : clients) quit(*client);
    if (admin) quit(*admin);
    // The server stops within its limit whatever it was sent.
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
    if (getenv("TRUST_LOG")) ServerTest::writeFile(getenv("TRUST_LOG"), ServerTest::readFile(folder.path("tolmsrv9x.log")));
  }

  std::unique_ptr<ClientProcess> open(const std::string& name, const std::string& login, const std::string& password) {
    auto client = std::make_unique<ClientProcess>();
    const std::string ready = start(*client, name + std::to_string(++opened), login, password);
    EXPECT_FALSE(ServerTest::answerField(ready, "account").empty()) << login << ": " << ready;
    EXPECT_EQ(client->ask("fetch"), "OK first=1") << login;
    return client;
  }
  std::string must(ClientProcess& client, const std::string& line, const std::string& field = {}) {
    const std::string answer = client.ask(line);
    EXPECT_EQ(answer.rfind("OK", 0), 0u) << line << " -> " << answer;
    return field.empty() ? answer : ServerTest::answerField(answer, field);
  }
  ClientProcess& as(const char* login) { return *clients.at(login); }
  // A refused put: the refusal reaches the client with its reason.
  void refused(const char* login, const std::string& line, const std::string& reason) {
    const std::string answer = as(login).ask(line);
    EXPECT_EQ(answer.rfind(kRefused, 0), 0u) << login << ": " << line << " -> " << answer;
    EXPECT_NE(answer.find(reason), std::string::npos) << login << ": " << line << " -> " << answer;
  }
  std::string part(const std::string& id, const std::string& name) { return must(*admin, "parts " + id, name); }
  // What the server holds of the objects the hostile puts aim at.
  std::string stored() {
    std::string text;
    for (const std::string& id : {project, top, in, out, other}) text += admin->ask("show " + id) + "\n";
    for (const std::string& id : {memTodo, mgrTodo}) text += admin->ask("show " + id) + "\n";
    for (const char* login : {"mgr", "mem", "eve", "pm"}) text += admin->ask("show " + ids[login]) + "\n";
    return text;
  }
  // The accounts the puts aim at still work: everyone logs in afresh, the
  // administrator writes and removes a manager (and puts him back).
  void victimsStillWork() {
    quit(*admin);
    admin = open("admin", "Admin", "");
    must(*admin, "set-option " + project + " /");
    must(*admin, "grant " + project + " " + ids["mgr"] + " 4");
    must(*admin, "grant " + project + " " + ids["mgr"] + " 2");
    for (const char* login : {"mgr", "mem"}) {
      quit(*clients[login]);
      clients[login] = open(login, login, std::string("pw-") + login);
    }
  }

  std::unique_ptr<ClientProcess> admin;
  std::map<std::string, std::unique_ptr<ClientProcess>> clients;
  std::map<std::string, std::string> ids;
  std::string project, top, in, out, other, memTodo, mgrTodo;
  int opened = 0;
};
