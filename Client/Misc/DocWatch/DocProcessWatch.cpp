#include "DocProcessWatch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

#include "DbProject.h"
#include "DbTaskDocument.h"
#include "DocFileChecks.h"
#include "DocLauncher.h"
#include "DocumentContent.h"
#include "Messages.h"
#include "PrivateTempFolder.h"
#include "ProjectModel.h"
#include "Ui/Clock.h"
#include "Ui/Prompts.h"
#include "_OdbBlob.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace doc_process_watch_parts {

constexpr int kAlreadyOpenMessage = 110;
constexpr int kPollMs = 1000;
// Stores at a check-in while the copy keeps changing under the read.
constexpr int kSettleStores = 3;
constexpr auto kWaitSlice = std::chrono::milliseconds(200);
constexpr auto kJoinLimit = std::chrono::seconds(5);

DocProcessWatch* gInstance = nullptr;

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Whether the process behind the pidfd has ended (without waiting).
bool hasEnded(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

std::string defaultBaseFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
    return runtime;
  std::error_code error;
  return std::filesystem::temp_directory_path(error).string();
}

// The extension of a document's file-name text ("" when it has none); a
// whole file name there gives its extension.
std::string extensionOf(const std::string& fileNameText) {
  const std::size_t dot = fileNameText.find_last_of('.');
  return dot == std::string::npos ? std::string() : fileNameText.substr(dot);
}

void saveInTransaction(TaskDocument& document, const std::string& path) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    document.beginNewRevision();
    DocumentContent::storeFileContent(&document.getContentBlob(), path);
  });
}

struct Element {
  std::uint32_t projectId = 0;
  std::string name;
  Vexil::Odb::OdbStorage* storage = nullptr;
  std::unique_ptr<PrivateTempFolder> folder;
  std::string path;
  pid_t pid = -1;
  int pidfd = -1;
  bool fileMode = false;
  // The copy may be changed (the user held the document when it went to
  // its program); a read-only copy has nothing to save back.
  bool writable = false;
  int watchDescriptor = -1;
  DocFileChecks::FileMark mark;
  // What the user's check-in carried (storeBeforeCheckIn).
  std::optional<DocFileChecks::FileMark> checkinMark;
  std::int64_t startedMs = 0;
  std::function<void()> onClosed;
};

// A program that is only reaped when it ends: one of a session that ended,
// or one given a file-watched copy again.
struct Orphan {
  pid_t pid = -1;
  int pidfd = -1;
  bool ofEndedSession = true;
};

// What the worker and the main thread share; it outlives a worker that
// did not stop in time.
struct Shared {
  std::mutex lock;
  std::map<std::uint32_t, Element> elements;  // by document id
  std::vector<Orphan> orphans;
  int wakeFd = -1;
  int inotifyFd = -1;
  std::atomic<bool> stop{false};
  std::binary_semaphore saved{0};
  std::atomic<std::uint64_t> passesWithEndings{0};
  // The main thread's receiver of queued calls; null once the watcher goes.
  std::mutex guiLock;
  QObject* gui = nullptr;

  ~Shared() {
    for (const Orphan& o : orphans) ::close(o.pidfd);
    if (wakeFd >= 0) ::close(wakeFd);
    if (inotifyFd >= 0) ::close(inotifyFd);
  }
  void wake() {
    const std::uint64_t one = 1;
    if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof one);
  }
};

enum class Step { Ended, Changed };

// The copy cannot be stored any more: the document is let go and its
// changed copy kept, so that the user is not asked again.
struct NotStoredAnyMore : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// She declined the check-out that storing needs.
struct DeclinedCheckOut : NotStoredAnyMore {
  DeclinedCheckOut() : NotStoredAnyMore("the document is not checked out") {}
};
// She checked the document in, with what the copy held then; this change
// came after. Storing it would need the check-out she just gave back.
struct ChangedAfterCheckIn : NotStoredAnyMore {
  ChangedAfterCheckIn() : NotStoredAnyMore("the document was checked in before this change") {}
};

const char* const kWatchedUntil = "Changes to the file are saved back until its project's window closes or you log out.";

// A step for the main thread; the event carries no pointers, only the
// document's id.
class StepEvent final : public QEvent {
public:
  StepEvent(Step s, std::uint32_t i) : QEvent(type()), step(s), id(i) {}
  static QEvent::Type type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
  }
  const Step step;
  const std::uint32_t id;
};

class StepReceiver final : public QObject {
public:
  StepReceiver(std::mutex& handoff, std::function<void(Step, std::uint32_t)> run)
      : fHandoff(handoff), fRun(std::move(run)) {}
  bool event(QEvent* e) override {
    if (e->type() != StepEvent::type()) return QObject::event(e);
    { std::lock_guard guard(fHandoff); }
    const auto* step = static_cast<const StepEvent*>(e);
    fRun(step->step, step->id);
    return true;
  }

private:
  std::mutex& fHandoff;
  std::function<void(Step, std::uint32_t)> fRun;
};

}  // namespace doc_process_watch_parts
using namespace doc_process_watch_parts;

struct DocProcessWatch::Impl {
  Options options;
  std::unique_ptr<DocLauncher> ownLauncher;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::unique_ptr<QObject> gui;
  std::thread worker;
  std::future<void> workerDone;

  DocLauncher& launcher() { return options.launcher ? *options.launcher : *ownLauncher; }

  // ---- worker ----
  static void watchLoop(std::shared_ptr<Shared> s, DocProcessWatch::Impl* owner);
  static bool handOver(Shared& s, DocProcessWatch::Impl* owner, Step step, std::uint32_t id);
  static void reapOrphan(Shared& s, const Orphan& orphan);

  // ---- main thread ----
  // Calls release once the worker may go on, before asking the user anything.
  void runStep(Step step, std::uint32_t id, const std::function<void()>& release);
  // Saves when the file changed since its mark; throws what the save throws.
  void saveIfChanged(std::uint32_t id);
  void toFileMode(std::uint32_t id);
  // Ends the watch: the close callback runs; the copy goes unless kept.
  void finish(std::uint32_t id, bool keepCopy = false);
  // Tells the user what was not stored and where the changed copy is.
  void reportError(std::uint32_t id, const std::string& what, bool watchedOn = true);
  // A failed store: one that cannot be done any more (a declined check-out,
  // a change after the check-in) lets the document go with its copy kept;
  // other errors keep it watched. Either way the user is told.
  void storeFailed(std::uint32_t id, const std::exception& e, bool watchedOn = true);
  // The document, when it still exists.
  TaskDocument* documentOf(std::uint32_t id);
  // Checked in by this user since it was opened and not checked out to her
  // again: nothing of the copy is stored any more.
  bool checkedInHere(std::uint32_t id);
  // Asks before a program file runs, launches, tells a failure; nullopt
  // when nothing was started.
  std::optional<LaunchResult> startProgram(const std::string& path, const std::string& name);
  // The same copy to its program again (a file-watched document).
  bool reopen(TaskDocument* document, std::function<void()> onClosed);
};

bool DocProcessWatch::Impl::handOver(Shared& s, DocProcessWatch::Impl*, Step step, std::uint32_t id) {
  {
    // The receiver takes the same lock before it reads the event, which
    // orders the event's construction before its use and deletion there.
    std::lock_guard guard(s.guiLock);
    if (!s.gui) return false;
    QCoreApplication::postEvent(s.gui, new StepEvent(step, id));
  }
  while (!s.saved.try_acquire_for(kWaitSlice))
    if (s.stop.load()) return false;
  return true;
}

void DocProcessWatch::Impl::reapOrphan(Shared& s, const Orphan& orphan) {
  std::lock_guard guard(s.lock);
  auto it = std::find_if(s.orphans.begin(), s.orphans.end(),
                         [&](const Orphan& o) { return o.pidfd == orphan.pidfd && o.pid == orphan.pid; });
  if (it == s.orphans.end()) return;
  while (::waitpid(orphan.pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
  ::close(orphan.pidfd);
  s.orphans.erase(it);
  if (orphan.ofEndedSession) VTRACE(1, "The program of an ended session ended, pid = %d", int(orphan.pid));
  else VTRACE(1, "A program given a watched copy again ended, pid = %d", int(orphan.pid));
}

void DocProcessWatch::Impl::watchLoop(std::shared_ptr<Shared> s, DocProcessWatch::Impl* owner) {
  struct Watched {
    std::uint32_t id;
    pid_t pid;
    int pidfd;
  };
  struct FileWatched {
    std::uint32_t id;
    std::string path;
    DocFileChecks::FileMark mark;
  };
  while (!s->stop.load()) {
    std::vector<Watched> processes;
    std::vector<FileWatched> files;
    std::vector<Orphan> orphans;
    {
      std::lock_guard guard(s->lock);
      for (const auto& [id, e] : s->elements) {
        if (e.fileMode) files.push_back({id, e.path, e.mark});
        else if (e.pidfd >= 0) processes.push_back({id, e.pid, e.pidfd});
      }
      orphans = s->orphans;
    }
    std::vector<pollfd> fds;
    for (const Watched& w : processes) fds.push_back({w.pidfd, POLLIN, 0});
    for (const Orphan& o : orphans) fds.push_back({o.pidfd, POLLIN, 0});
    fds.push_back({s->wakeFd, POLLIN, 0});
    fds.push_back({s->inotifyFd, POLLIN, 0});
    const int n = ::poll(fds.data(), nfds_t(fds.size()), kPollMs);
    if (n < 0 && errno != EINTR) break;
    if (s->stop.load()) break;
    char drain[4096];
    for (std::size_t i = 0; i < orphans.size(); ++i)
      if (fds[processes.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) reapOrphan(*s, orphans[i]);
    const std::size_t wakeIndex = processes.size() + orphans.size();
    if (fds[wakeIndex].revents & POLLIN) (void)!::read(s->wakeFd, drain, sizeof(std::uint64_t));
    if (fds[wakeIndex + 1].revents & POLLIN)
      while (::read(s->inotifyFd, drain, sizeof drain) > 0) {
      }

    std::vector<std::uint32_t> ended;
    for (std::size_t i = 0; i < processes.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        {
          // Finished by the user meanwhile: its pidfd is closed, the pid not ours.
          std::lock_guard guard(s->lock);
          auto it = s->elements.find(processes[i].id);
          if (it == s->elements.end() || it->second.pidfd != processes[i].pidfd) continue;
        }
        while (::waitpid(processes[i].pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
        }
        ended.push_back(processes[i].id);
      }
    if (!ended.empty()) s->passesWithEndings.fetch_add(1);
    for (std::uint32_t id : ended)
      if (!handOver(*s, owner, Step::Ended, id)) return;
    for (const FileWatched& f : files) {
      const DocFileChecks::FileMark now = DocFileChecks::markOf(f.path);
      if (now.exists && !(now == f.mark))
        if (!handOver(*s, owner, Step::Changed, f.id)) return;
    }
  }
}

void DocProcessWatch::Impl::reportError(std::uint32_t id, const std::string& what, bool watchedOn) {
  std::string name, path;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return;
    name = it->second.name;
    path = it->second.path;
  }
  VTRACE(1, "Document %s not saved back: %s", name.c_str(), what.c_str());
  Ui::prompts().message("The changes of \"" + name + "\" could not be stored: " + what + ".\nThe changed copy is " +
                            path +
                            (watchedOn ? "; it stays open for editing and is stored again when it changes."
                                       : "; it is not stored any more."),
                        Ui::MessageKind::Error, Ui::mbOK);
}

void DocProcessWatch::Impl::saveIfChanged(std::uint32_t id) {
  std::string path;
  DocFileChecks::FileMark before;
  Vexil::Odb::OdbStorage* storage = nullptr;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return;
    path = it->second.path;
    before = it->second.mark;
    storage = it->second.storage;
  }
  const DocFileChecks::FileMark now = DocFileChecks::markOf(path);
  if (!now.exists || now == before) return;
  auto* document = storage ? dynamic_cast<TaskDocument*>(storage->findObject(id)) : nullptr;
  if (!document) throw std::runtime_error("the document no longer exists");
  if (checkedInHere(id)) {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return;
    // The check-in carried it (its own transaction kept the mark as it was).
    if (it->second.checkinMark && now == *it->second.checkinMark) {
      it->second.mark = now;
      return;
    }
    throw ChangedAfterCheckIn();
  }
  try {
    options.saveBack(*document, path);
  } catch (const UserAbort&) {
    // A declined check-out ends the store as a cancel, which says nothing.
    if (!document->isCheckedOutByCurrentAccount()) throw DeclinedCheckOut();
    throw std::runtime_error("storing it was cancelled");
  }
  std::lock_guard guard(shared->lock);
  auto it = shared->elements.find(id);
  if (it != shared->elements.end()) it->second.mark = now;
}

void DocProcessWatch::Impl::toFileMode(std::uint32_t id) {
  std::lock_guard guard(shared->lock);
  auto it = shared->elements.find(id);
  if (it == shared->elements.end()) return;
  Element& e = it->second;
  if (e.pidfd >= 0) ::close(e.pidfd);
  e.pidfd = -1;
  e.fileMode = true;
  if (e.watchDescriptor < 0 && e.folder)
    e.watchDescriptor = ::inotify_add_watch(shared->inotifyFd, e.folder->path().c_str(),
                                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY);
}

void DocProcessWatch::Impl::finish(std::uint32_t id, bool keepCopy) {
  std::function<void()> onClosed;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return;
    Element& e = it->second;
    // A program still running is only reaped from now on.
    if (e.pidfd >= 0) {
      if (hasEnded(e.pidfd)) ::close(e.pidfd);
      else shared->orphans.push_back({e.pid, e.pidfd, false});
    }
    if (e.watchDescriptor >= 0) ::inotify_rm_watch(shared->inotifyFd, e.watchDescriptor);
    onClosed = std::move(e.onClosed);
    VTRACE(1, "Document %s is closed, pid = %d", e.name.c_str(), int(e.pid));
    if (keepCopy && e.folder) {
      e.folder->release();
      VTRACE(1, "Kept the changed copy %s", e.path.c_str());
    }
    // Otherwise the copy and its folder go with the element.
    shared->elements.erase(it);
    if (!keepCopy) VTRACE(1, "Removed temp file and directory");
  }
  shared->wake();
  if (onClosed) onClosed();
}

void DocProcessWatch::Impl::storeFailed(std::uint32_t id, const std::exception& e, bool watchedOn) {
  const bool letGo = dynamic_cast<const NotStoredAnyMore*>(&e) != nullptr;
  reportError(id, e.what()[0] ? e.what() : "unknown error", watchedOn && !letGo);
  if (letGo) finish(id, true);
}

TaskDocument* DocProcessWatch::Impl::documentOf(std::uint32_t id) {
  Vexil::Odb::OdbStorage* storage = nullptr;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return nullptr;
    storage = it->second.storage;
  }
  return storage ? dynamic_cast<TaskDocument*>(storage->findObject(id)) : nullptr;
}

bool DocProcessWatch::Impl::checkedInHere(std::uint32_t id) {
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end() || !it->second.checkinMark) return false;
  }
  TaskDocument* document = documentOf(id);
  return document && !document->isCheckedOutByCurrentAccount();
}

void DocProcessWatch::Impl::runStep(Step step, std::uint32_t id, const std::function<void()>& release) {
  std::string name;
  std::int64_t startedMs = 0;
  bool fileMode = false;
  bool writable = false;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return;
    name = it->second.name;
    startedMs = it->second.startedMs;
    fileMode = it->second.fileMode;
    writable = it->second.writable;
  }
  std::string error;
  std::optional<NotStoredAnyMore> letGo;
  try {
    saveIfChanged(id);
  } catch (const NotStoredAnyMore& e) {
    letGo = e;
  } catch (const std::exception& e) {
    error = e.what()[0] ? e.what() : "unknown error";
  }
  bool noticeFileMode = false;
  if (step == Step::Ended && !letGo && error.empty() && checkedInHere(id)) {
    // Checked in with its last save: nothing more of it is stored, so
    // there is nothing to watch, however soon its program ended.
    finish(id);
  } else if (step == Step::Ended && !fileMode && !letGo) {
    const bool quick = Ui::monotonicClock().milliseconds() - startedMs < options.quickEndMs;
    if (quick || !error.empty()) {
      toFileMode(id);
      // Saving back means nothing to the reader of a read-only copy.
      noticeFileMode = quick && writable;
    } else {
      finish(id);
    }
  }
  // The worker goes on; the user is told afterwards.
  release();
  if (letGo) {
    storeFailed(id, *letGo);
    return;
  }
  if (!error.empty()) reportError(id, error);
  if (noticeFileMode)
    Ui::prompts().notice("The program that opened \"" + name + "\" did not stay open while editing it. " +
                         kWatchedUntil);
}

std::optional<LaunchResult> DocProcessWatch::Impl::startProgram(const std::string& path, const std::string& name) {
  // Another user's file decides nothing about what runs: a program, or a
  // file whose program runs code, opens only after a yes.
  const LaunchPlan plan = launcher().plan(path);
  const std::string question = plan.command.empty() ? std::string() : DocFileChecks::openQuestion(plan);
  if (!question.empty() && !Ui::prompts().confirm(question)) return std::nullopt;
  VTRACE(1, "Open Document %s", path.c_str());
  LaunchResult launched = launcher().launch(plan);
  if (!launched.started) {
    Ui::prompts().message("The document \"" + name + "\" cannot be opened: " + launched.error,
                          Ui::MessageKind::Error, Ui::mbOK);
    return std::nullopt;
  }
  return launched;
}

bool DocProcessWatch::Impl::reopen(TaskDocument* document, std::function<void()> onClosed) {
  const std::uint32_t id = document->getId();
  std::string path, name;
  {
    std::lock_guard guard(shared->lock);
    auto it = shared->elements.find(id);
    if (it == shared->elements.end()) return false;
    path = it->second.path;
    name = it->second.name;
    // The window asking now is the one to hear of the end.
    if (onClosed) it->second.onClosed = std::move(onClosed);
  }
  // Checked out meanwhile, the copy becomes writable (and the reverse).
  const bool mine = document->isCheckedOutByCurrentAccount();
  (void)::chmod(path.c_str(), mine ? 0600 : 0400);
  const std::optional<LaunchResult> launched = startProgram(path, name);
  if (!launched) return false;
  // Its end decides nothing: the file stays watched; it is only reaped.
  const int pidfd = launched->pid > 0 ? openPidfd(launched->pid) : -1;
  if (pidfd >= 0) {
    std::lock_guard guard(shared->lock);
    shared->orphans.push_back({launched->pid, pidfd, false});
  }
  shared->wake();
  return true;
}

DocProcessWatch::DocProcessWatch() : DocProcessWatch(Options{}) {}

DocProcessWatch::DocProcessWatch(Options options) : fImpl(std::make_unique<Impl>()) {
  Impl& d = *fImpl;
  d.options = std::move(options);
  if (!d.options.launcher) d.ownLauncher = std::make_unique<DesktopDocLauncher>(std::make_unique<XdgDesktopDatabase>());
  if (!d.options.saveBack) d.options.saveBack = saveInTransaction;
  if (d.options.baseFolder.empty()) d.options.baseFolder = defaultBaseFolder();
  d.shared->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  d.shared->inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  d.gui = std::make_unique<StepReceiver>(d.shared->guiLock, [&d](Step step, std::uint32_t id) {
    Shared& s = *d.shared;
    // Exactly one release per hand-over, also when the step fails.
    bool released = false;
    const auto release = [&] {
      if (!released) s.saved.release();
      released = true;
    };
    try {
      d.runStep(step, id, release);
    } catch (...) {
      release();
      throw;
    }
    release();
  });
  d.shared->gui = d.gui.get();
  std::promise<void> done;
  d.workerDone = done.get_future();
  d.worker = std::thread([s = d.shared, owner = &d, done = std::move(done)]() mutable {
    Impl::watchLoop(s, owner);
    done.set_value();
  });
}

DocProcessWatch::~DocProcessWatch() {
  Impl& d = *fImpl;
  d.shared->stop.store(true);
  d.shared->wake();
  if (d.workerDone.wait_for(kJoinLimit) == std::future_status::ready) d.worker.join();
  else d.worker.detach();  // it holds the shared state and touches nothing else
  {
    std::lock_guard guard(d.shared->guiLock);
    d.shared->gui = nullptr;
  }
  d.gui.reset();  // pending queued calls go with it
  std::lock_guard guard(d.shared->lock);
  for (auto& [id, e] : d.shared->elements) {
    if (e.pidfd >= 0) ::close(e.pidfd);
    // A program still has the copy open: its folder (mode 0700) stays.
    if (e.folder) e.folder->release();
  }
  d.shared->elements.clear();
  if (gInstance == this) gInstance = nullptr;
}

bool DocProcessWatch::openDocument(TaskDocument* document, std::function<void()> onClosed) {
  if (!document) return false;
  Impl& d = *fImpl;
  if (isFileWatched(document)) return d.reopen(document, std::move(onClosed));
  if (isWatched(document)) {
    Ui::prompts().message(Texts::getMessage(kAlreadyOpenMessage), Ui::MessageKind::Information, Ui::mbOK);
    return false;
  }
  const std::string name = document->name().c_str();
  Element e;
  e.name = name;
  e.storage = document->storage();
  e.onClosed = std::move(onClosed);
  if (Project* project = document->getProject()) e.projectId = project->getId();
  try {
    e.folder = std::make_unique<PrivateTempFolder>("tolm-doc", d.options.baseFolder);
    const Vexil::Odb::OdbBlob& blob = document->getContentBlob();
    Vexil::Odb::OdbBlobStream stream(blob);
    e.path = DocumentContent::extractDocumentFileInto(
        stream, e.folder->path(), DocFileChecks::watchedFileName(name, extensionOf(document->fileName())));
    // Someone else's document opens read-only; never with an execute bit.
    e.writable = document->isCheckedOutByCurrentAccount();
    if (::chmod(e.path.c_str(), e.writable ? 0600 : 0400) != 0)
      throw std::runtime_error(std::string("cannot set the file's mode: ") + std::strerror(errno));
  } catch (const std::exception& ex) {
    Ui::prompts().message("The document \"" + name + "\" cannot be opened: " + ex.what(), Ui::MessageKind::Error,
                          Ui::mbOK);
    return false;
  }
  e.mark = DocFileChecks::markOf(e.path);
  const std::optional<LaunchResult> started = d.startProgram(e.path, name);
  if (!started) return false;
  const LaunchResult& launched = *started;
  VTRACE(1, "Document opened %s, pid = %d", e.path.c_str(), int(launched.pid));
  e.pid = launched.pid;
  e.pidfd = launched.pid > 0 ? openPidfd(launched.pid) : -1;
  e.startedMs = Ui::monotonicClock().milliseconds();
  const bool nothingToWaitFor = e.pidfd < 0;
  const bool writable = e.writable;
  const std::uint32_t id = document->getId();
  {
    std::lock_guard guard(d.shared->lock);
    d.shared->elements.emplace(id, std::move(e));
  }
  if (nothingToWaitFor) {
    d.toFileMode(id);
    if (writable) Ui::prompts().notice("The program that opened \"" + name + "\" cannot be followed. " + kWatchedUntil);
  }
  d.shared->wake();
  return true;
}

bool DocProcessWatch::isWatched(const TaskDocument* document) const {
  if (!document) return false;
  std::lock_guard guard(fImpl->shared->lock);
  return fImpl->shared->elements.count(document->getId()) != 0;
}

bool DocProcessWatch::isFileWatched(const TaskDocument* document) const {
  if (!document) return false;
  std::lock_guard guard(fImpl->shared->lock);
  auto it = fImpl->shared->elements.find(document->getId());
  return it != fImpl->shared->elements.end() && it->second.fileMode;
}

bool DocProcessWatch::hasOpenDocuments(const Project* project) const {
  std::lock_guard guard(fImpl->shared->lock);
  if (!project) return !fImpl->shared->elements.empty();
  for (const auto& [id, e] : fImpl->shared->elements)
    if (e.projectId == project->getId()) return true;
  return false;
}

std::string DocProcessWatch::openDocumentNames(const Project* project) const {
  std::vector<std::string> names;
  for (const OpenDocument& d : openDocuments(project)) names.push_back(d.name);
  return DocFileChecks::quotedCommaText(names.data(), names.size());
}

std::vector<DocProcessWatch::OpenDocument> DocProcessWatch::openDocuments(const Project* project) const {
  std::vector<std::uint32_t> ids;
  std::vector<OpenDocument> documents;
  {
    std::lock_guard guard(fImpl->shared->lock);
    for (const auto& [id, e] : fImpl->shared->elements)
      if (project && e.projectId == project->getId()) {
        ids.push_back(id);
        documents.push_back({e.name, false});
      }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) documents[i].checkedIn = fImpl->checkedInHere(ids[i]);
  return documents;
}

void DocProcessWatch::storeBeforeCheckIn(TaskDocument* document) {
  if (!document || !isWatched(document)) return;
  Impl& d = *fImpl;
  const std::uint32_t id = document->getId();
  std::string path, name;
  DocFileChecks::FileMark stored;
  {
    std::lock_guard guard(d.shared->lock);
    auto it = d.shared->elements.find(id);
    if (it == d.shared->elements.end()) return;
    path = it->second.path;
    name = it->second.name;
    stored = it->second.mark;
  }
  // A program still writing its save changes the copy under the read: it
  // is stored again until it held still while it was read.
  DocFileChecks::FileMark now = DocFileChecks::markOf(path);
  for (int stores = 0; now.exists && !(now == stored); ++stores) {
    if (stores == kSettleStores)
      throw std::runtime_error("\"" + name +
                               "\" kept changing while it was stored, so it was not checked in: check it in once its "
                               "program has saved.");
    VTRACE(1, "Document %s stored before its check-in", name.c_str());
    d.options.saveBack(*document, path);
    stored = now;
    now = DocFileChecks::markOf(path);
  }
  // Inside a caller's transaction the store is committed (or rolled back)
  // with it: the mark moves only when the document is seen checked in.
  const bool committed = !Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction();
  {
    std::lock_guard guard(d.shared->lock);
    auto it = d.shared->elements.find(id);
    if (it == d.shared->elements.end()) return;
    if (committed) it->second.mark = stored;
    it->second.checkinMark = stored;
  }
}

bool DocProcessWatch::finishEditing(const TaskDocument* document) {
  if (!isWatched(document)) return false;
  Impl& d = *fImpl;
  const std::uint32_t id = document->getId();
  try {
    d.saveIfChanged(id);
  } catch (const std::exception& e) {
    d.storeFailed(id, e);
    return false;
  }
  d.finish(id);
  return true;
}

void DocProcessWatch::endSession() {
  Impl& d = *fImpl;
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard guard(d.shared->lock);
    for (const auto& [id, e] : d.shared->elements) ids.push_back(id);
  }
  for (std::uint32_t id : ids) {
    try {
      d.saveIfChanged(id);
    } catch (const std::exception& e) {
      d.reportError(id, e.what()[0] ? e.what() : "unknown error", false);
    }
  }
  std::lock_guard guard(d.shared->lock);
  for (auto& [id, e] : d.shared->elements) {
    VTRACE(1, "Document %s let go at the end of the session; its copy stays in %s", e.name.c_str(), e.path.c_str());
    if (e.watchDescriptor >= 0) ::inotify_rm_watch(d.shared->inotifyFd, e.watchDescriptor);
    if (e.pidfd >= 0) d.shared->orphans.push_back({e.pid, e.pidfd});
    // Its program may still have the copy open, or the user edits after
    // the last store may be in it: the folder (mode 0700) stays.
    if (e.folder) e.folder->release();
  }
  // The callbacks belong to the session's windows, which are gone.
  d.shared->elements.clear();
  d.shared->wake();
}

void DocProcessWatch::finishProject(const Project* project) {
  if (!project) return;
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard guard(fImpl->shared->lock);
    for (const auto& [id, e] : fImpl->shared->elements)
      if (e.projectId == project->getId() && e.fileMode) ids.push_back(id);
  }
  for (std::uint32_t id : ids) {
    Vexil::Odb::OdbStorage* storage = nullptr;
    {
      std::lock_guard guard(fImpl->shared->lock);
      auto it = fImpl->shared->elements.find(id);
      if (it != fImpl->shared->elements.end()) storage = it->second.storage;
    }
    if (auto* document = storage ? dynamic_cast<TaskDocument*>(storage->findObject(id)) : nullptr)
      finishEditing(document);
  }
  // What stays watched (its program still runs) outlives the window, whose
  // close callbacks would reach a freed grid.
  std::lock_guard guard(fImpl->shared->lock);
  for (auto& [id, e] : fImpl->shared->elements)
    if (e.projectId == project->getId()) e.onClosed = nullptr;
}

std::uint64_t DocProcessWatch::passesWithEndings() const { return fImpl->shared->passesWithEndings.load(); }

DocProcessWatch* DocProcessWatch::instance() { return gInstance; }

void DocProcessWatch::setInstance(DocProcessWatch* watch) { gInstance = watch; }
