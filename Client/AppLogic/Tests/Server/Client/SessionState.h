// What the test client's commands share: the profile, the synchronisation
// controller, the frame that answers every dialog, and the helpers that
// read objects back, show them and write puts by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppHost.h"
#include "ConnectionIdentity.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "ModelHost.h"
#include "ProjectModel.h"
#include "SynchroLogic.h"
#include "TimesheetModelAccess.h"
#include "_OdbStorage.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_SyncClntManager.h"
#include "_SyncSleeper.h"

namespace SynchroClient {

using AppLogic::SynchroLogic;
using Vexil::Sync::SyncClientManager;
using Vexil::Sync::SyncObject;

// A frame nobody sits at: every box and dialog is answered at once and
// remembered by number.
class Host final : public AppLogic::AppHost {
public:
  AppLogic::Answer message(int number, const std::string& text, AppLogic::BoxKind, unsigned) override {
    shown = number;
    if (number == -1) {
      notice = text;
      if (notices.size() < 65536) notices += (notices.empty() ? "" : " | ") + text;
    }
    return AppLogic::Answer::Yes;
  }
  bool workOfflineNotice(int number, const std::string&) override {
    shown = number;
    return true;
  }
  bool askPassword(std::string&) override {
    passwordAsked = true;
    return false;
  }
  bool profileOpen() const override { return root != nullptr; }
  DatabaseRoot* databaseRoot() const override { return root; }
  Account* currentAccount() const override { return account; }
  SyncObject* chooseProjectFolder(Project*) override {
    if (projectFolder) return projectFolder;
    auto* org = root && root->common() ? dynamic_cast<OrgStructNode*>(root->common()->orgStructRoot()) : nullptr;
    return org ? org->getProjectFolder() : nullptr;
  }

  DatabaseRoot* root = nullptr;
  Account* account = nullptr;
  SyncObject* projectFolder = nullptr;  // picked for new projects; null: the organisation's
  int shown = 0;
  bool passwordAsked = false;
  std::string notice;  // the text of the last message of its own (number -1)
  std::string notices;  // every such text since "notices" was last asked
};

class Model final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return SyncClientManager::instance().currentAccountId(); }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return storage; }
  Vexil::Odb::OdbObject* root = nullptr;
  Vexil::Odb::OdbStorage* storage = nullptr;
};

// A transaction run again waits at most a second: the short pauses after a
// busy server's answer are kept (they let the other clients get on), the
// long waits after a lost connection are cut short. A pause is a run of
// slices called back to back.
class NoWait final : public Vexil::Sync::SyncSleeper {
public:
  void sleepMs(std::uint32_t ms) override {
    const auto now = std::chrono::steady_clock::now();
    if (now - fLastSlice > std::chrono::milliseconds(20)) fSlept = 0;
    if (fSlept < kLongestPauseMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      fSlept += ms;
    }
    fLastSlice = std::chrono::steady_clock::now();
  }

private:
  static constexpr std::uint32_t kLongestPauseMs = 1000;
  std::chrono::steady_clock::time_point fLastSlice;
  std::uint32_t fSlept = 0;
};

// An id as the commands write it: hexadecimal, capitals.
std::string hex(std::uint32_t id);
// A duration in whole minutes.
std::string minutesOf(const DurationValue& value);
// An id from its hexadecimal word.
std::uint32_t idOf(const std::string& word);
// A day from "yyyy-mm-dd".
Vexil::DateTime::GDateTime dateOf(const std::string& text);
// A document's whole content: the text's bytes.
void writeContent(Vexil::Odb::OdbBlob& blob, const std::string& text);
// Planned as the real client plans a new task saved from its untouched
// dialog: on the day it would start, one working day long.
void planAsNew(TaskTreeNode* task);
// The body as one transaction block of this client (run again after
// "busy", as the real client's are).
void inBlock(const std::function<void()>& body);

// An object's image, as the wire carries it.
class ImageOut : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  std::vector<std::uint8_t> bytes;
};

// A client's id for an object the server has not seen.
constexpr std::uint32_t kCopyId = 0x07FFFF01;

// What a put written by hand names in its first phase and sends.
struct Put {
  std::vector<std::uint32_t> named;
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::uint32_t> moreGroups;  // locked beside the first object's
};

struct SessionState {
  std::string folder;
  Transport::ConnectionSettings settings;
  Host host;
  Model model;
  NoWait noWait;
  // As the client program's: an approved day's time moves into the to-date.
  AppLogic::TimesheetModelAccess timesheetAccess;
  AppLogic::MemoryIdentity identity;
  SynchroLogic& logic = SynchroLogic::instance();
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  std::string login;
  bool firstRoot = false;
  bool inWindow = false;

  // " <to-do id>:<described>" for each to-do of the account, every one
  // fetched from the server first.
  std::string eachServerTodo(const std::string& accountWord, const std::function<std::string(TodoElem*)>& describe);
  // The object by id, fetched from the server when it is not here yet.
  SyncObject* object(const std::string& word);
  void openProfile();
  void undoQuietly(SyncObject* object);
  TodoElem* todoOf(Account* account, TaskTreeNode* task) const;
  static std::string accessText(Vexil::Odb::OdbObject* object);
  // Zeroes what an image carries of this profile alone or of the server's
  // bookkeeping rather than the model: the offsets of the object's raw-data
  // members in the local file, and a synchronised object's chain links.
  static void maskLocalWords(Vexil::Odb::OdbObject* object, std::vector<std::uint8_t>& image);
  // The objects reachable from the profile's root, each with its image.
  std::size_t dump(const std::string& path);
  // A content in one line (line ends as \n): the file an archive holds as
  // "content", as the real client extracts it for its program, else the
  // bytes as they are.
  std::string shownContent(Vexil::Streams::SizedStream& blob);
  // Refreshed from the server first: a task's name, holder, sub-tasks and
  // access list; a to-do's estimate; a project's name, separator, access
  // list and the number of projects filed beside it.
  std::string show(SyncObject* object);
  // The first reference to `from` among the object's own fields points at
  // `to` instead; the group's chain links before them are the server's.
  void swapReference(SyncObject* object, std::uint32_t from, std::uint32_t to);
  // Every id slot of the object, its own fields' and its lists' entries.
  static Vexil::Odb::OdbIdSlotList idSlots(SyncObject* object);
  // The object's list members, by the block pointers inside its bytes.
  static std::vector<Vexil::Odb::OdbRawDataPtrBase*> listBlocks(SyncObject* object);
  // Id slot `index` (an own field's or a list entry's, in image order)
  // names `to` instead.
  void repoint(SyncObject* object, std::uint32_t index, std::uint32_t to);
  // The holder without the object: out of its list, or its reference 0.
  void detach(SyncObject* holder, SyncObject* object);
  std::vector<std::uint8_t> image(SyncObject* object);
  // The object's image under the client's new id kCopyId: its chain links
  // are the server's to set. A new object of its class holds no records
  // of another (withoutRecords: its owning references are empty).
  std::vector<std::uint8_t> copyImage(SyncObject* object, bool withoutRecords = false);
  // A put written by hand in the group of `object`, inside a transaction
  // that is given up afterwards whatever the server answered:
  // " status=<hex>[ reason=<text>]".
  // Another account's put since the last fetch makes the lock ask for a
  // fresh copy first (as a transaction block would, once).
  std::string givenUpPut(SyncObject* object, const std::function<Put()>& build);
  std::string givenUpPutOnce(SyncObject* object, const std::function<Put()>& build);
  // " status=<hex>[ reason=<text>]" for a status just read.
  std::string statusAnswer(std::uint16_t status);
  // Requests written by hand inside a client transaction that is given up
  // afterwards, on both sides, whatever the server answered.
  std::string givenUp(const std::function<std::string()>& exchange);
  // A project window command: the model's questions (check out another
  // task the change reaches, ...) answered as the client frame answers them,
  // and what they checked out checked in again afterwards.
  void asTheWindow(const std::function<void()>& command);
  // The objects checked out for the change and checked in after it; on a
  // failure their check-outs are undone.
  void whileHeld(std::initializer_list<SyncObject*> held, const std::function<void()>& change);
  // The pasted copy and what it holds, checked in as the window's
  // recursive Check In does: a new task is held by its maker.
  void checkInHeld(SyncObject* object);
  void findAccount();
};

}  // namespace SynchroClient
