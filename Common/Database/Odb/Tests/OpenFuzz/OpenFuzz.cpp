// Opens storage folders whose files are damaged at random: pages
// overwritten, files cut short, fields set to values out of range. Every
// open must either work or be refused with an exception; a signal (a
// crash) or a hang is a fault. Each open runs in a child process, so one
// crash neither ends the run nor leaves state behind for the next open.
//
//   odb_open_fuzz [--seed N] [--iterations N] [--keep DIR] [--show 1]
//
// The seed and iteration number of each fault are printed, and with --keep
// the damaged folder is kept there for a closer look. Exit status 0 when
// no open crashed or hung.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "_OdbBlob.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace Vexil::Odb;

constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;
constexpr int kItems = 300;
constexpr unsigned kChildSeconds = 60;

#pragma pack(push, 1)
class FuzzItem : public OdbObject {
  ODB_DECLARE_CLASS(FuzzItem)

public:
  FuzzItem() = default;
  explicit FuzzItem(OdbVtblTag tag) : OdbObject(tag), fNext(tag), fBlob(tag) {}
  void copyFrom(OdbObject* source) override {
    OdbObject::copyFrom(source);
    auto* s = static_cast<FuzzItem*>(source);
    fValue = s->fValue;
    fNext = s->fNext;
    fBlob = s->fBlob;
  }
  void copyTo(OdbObject* destination) override {
    OdbObject::copyTo(destination);
    auto* d = static_cast<FuzzItem*>(destination);
    d->fValue = fValue;
    d->fNext = fNext;
    d->fBlob = fBlob;
  }

  std::uint32_t fValue = 0;
  OdbObjPtr<FuzzItem> fNext;
  OdbBlob fBlob;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(FuzzItem, OdbObject, 1)

std::string storagePath(const std::string& folder) { return folder + "/store"; }

// A chain of items hung from the root, some with blobs; `leaveOpen` keeps
// the storage open, so that the copy taken then needs the log's recovery.
bool makeStorage(const std::string& folder, const std::string& copyWhileOpen) {
  OdbStorage storage(Vexil::String::String(storagePath(folder).c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return false;
  for (int round = 0; round < 3; ++round) {
    storage.beginTransaction();
    FuzzItem* head = dynamic_cast<FuzzItem*>(storage.getRoot());
    for (int i = 0; i < kItems / 3; ++i) {
      auto* item = new (&storage) FuzzItem;
      item->fValue = std::uint32_t(round * 1000 + i);
      item->fNext = head;
      if (i % 10 == 0) {
        OdbBlobStream stream(item->fBlob);
        const std::string text(std::size_t(100 + i * 97), char('a' + i % 26));
        stream.writeExact(text.data(), unsigned(text.size()));
      }
      head = item;
    }
    storage.setRoot(head);
    storage.commit();
  }
  if (!copyWhileOpen.empty()) fs::copy(folder, copyWhileOpen, fs::copy_options::recursive);
  return storage.close() == 1;
}

std::string readText(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

std::vector<std::string> filesUnder(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

class Damager {
public:
  explicit Damager(std::uint64_t seed) : fRandom(seed) {}

  // One to three damages, each told on a line of `what`.
  void damage(const std::string& folder, std::string& what) {
    const std::vector<std::string> files = filesUnder(folder);
    if (files.empty()) return;
    const int count = 1 + int(below(3));
    for (int i = 0; i < count; ++i) {
      const std::string& file = pickFile(files);
      const std::uint64_t size = fs::file_size(file);
      switch (below(5)) {
        case 0: overwritePage(file, size, what); break;
        case 1: overwriteRun(file, size, what); break;
        case 2: cutShort(file, size, what); break;
        default: outOfRange(file, size, what); break;
      }
    }
  }

private:
  std::uint64_t below(std::uint64_t n) { return n ? fRandom() % n : 0; }

  // The data file most often, then its id maps, its page log and last the
  // many blob files: the open reads the first ones through.
  const std::string& pickFile(const std::vector<std::string>& files) {
    const std::uint64_t pick = below(10);
    const char* wanted = pick < 5 ? ".odb" : pick < 7 ? (below(2) ? ".gim" : ".lim") : pick < 8 ? ".LOG" : nullptr;
    if (wanted)
      for (const std::string& f : files)
        if (f.size() > 4 && f.compare(f.size() - 4, 4, wanted) == 0) return f;
    return files[std::size_t(below(files.size()))];
  }

  void writeAt(const std::string& file, std::uint64_t at, const void* data, std::size_t n) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::pwrite(fd, data, n, off_t(at)) < 0) std::perror("pwrite");
    ::close(fd);
  }

  // One or two pages: zeros, random bytes or one byte repeated.
  void overwritePage(const std::string& file, std::uint64_t size, std::string& what) {
    constexpr std::uint64_t kPage = 4096;
    if (size == 0) return;
    const std::uint64_t page = below((size + kPage - 1) / kPage);
    const std::uint64_t pages = 1 + below(2);
    std::vector<std::uint8_t> bytes(kPage * pages);
    const std::uint64_t kind = below(3);
    const auto repeated = std::uint8_t(fRandom());
    for (auto& b : bytes) b = kind == 0 ? 0 : kind == 1 ? repeated : std::uint8_t(fRandom());
    const std::uint64_t n = std::min(kPage * pages, size - page * kPage);
    writeAt(file, page * kPage, bytes.data(), std::size_t(n));
    what += "  " + std::to_string(pages) + " page(s) from " + std::to_string(page) +
            (kind == 0 ? " zeroed" : kind == 1 ? " filled" : " overwritten") + " in " + file + "\n";
  }

  // Up to two pages' worth from any 8-byte boundary (a block's start):
  // records and their links overwritten, the file's header kept.
  void overwriteRun(const std::string& file, std::uint64_t size, std::string& what) {
    if (size < 16) return;
    const std::uint64_t at = (512 + below(size > 512 ? size - 512 : 1)) & ~std::uint64_t(7);
    if (at >= size) return;
    std::vector<std::uint8_t> bytes(std::size_t(std::min<std::uint64_t>(8 + below(8192), size - at)));
    const bool repeated = below(2) == 0;
    const auto value = std::uint8_t(fRandom());
    for (auto& b : bytes) b = repeated ? value : std::uint8_t(fRandom());
    writeAt(file, at, bytes.data(), bytes.size());
    what += "  " + std::to_string(bytes.size()) + " bytes from offset " + std::to_string(at) +
            (repeated ? " filled" : " overwritten") + " in " + file + "\n";
  }

  void cutShort(const std::string& file, std::uint64_t size, std::string& what) {
    const std::uint64_t to = below(size + 1);
    if (::truncate(file.c_str(), off_t(to)) != 0) std::perror("truncate");
    what += "  cut to " + std::to_string(to) + " of " + std::to_string(size) + " bytes: " + file + "\n";
  }

  // A 4-byte field set to a value out of its range: most often in the
  // first bytes (the header and the first blocks), else anywhere.
  void outOfRange(const std::string& file, std::uint64_t size, std::string& what) {
    if (size < 4) return;
    const std::uint64_t span = below(2) ? std::min<std::uint64_t>(size, 1024) : size;
    const std::uint64_t at = below(span - 3) & ~std::uint64_t(3);
    const std::uint32_t values[] = {0u,
                                    1u,
                                    0xFFFFFFFFu,
                                    0x7FFFFFFFu,
                                    0x80000000u,
                                    std::uint32_t(size),
                                    std::uint32_t(size + 1 + below(1u << 20)),
                                    std::uint32_t(below(size)),
                                    std::uint32_t(below(256)),
                                    std::uint32_t(fRandom())};
    const std::uint32_t value = values[below(sizeof values / sizeof values[0])];
    writeAt(file, at, &value, sizeof value);
    char text[96];
    std::snprintf(text, sizeof text, "  0x%08X at offset %llu of ", unsigned(value), static_cast<unsigned long long>(at));
    what += text + file + "\n";
  }

  std::mt19937_64 fRandom;
};

enum class Outcome { Opened, Refused, Crashed, Hung };

// The open, in a child: 0 opened (and closed), 1 refused.
int openInChild(const std::string& folder) {
  ::alarm(kChildSeconds);
  try {
    OdbStorage storage(Vexil::String::String(storagePath(folder).c_str()), kMaxSize, true, kLockBudget);
    if (!storage.open()) return 1;
    // What an open gives is usable: the root and its chain.
    int walked = 0;
    for (auto* item = dynamic_cast<FuzzItem*>(storage.getRoot()); item && walked < kItems * 2;
         item = item->fNext.get())
      ++walked;
    storage.close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refused: %s\n", e.what());
    return 1;
  }
}

Outcome runOpen(const std::string& folder, int& signal, const std::string& logFile) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::dup2(fd, 1);
    }
    std::_Exit(openInChild(folder));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    signal = WTERMSIG(status);
    return signal == SIGALRM ? Outcome::Hung : Outcome::Crashed;
  }
  return WEXITSTATUS(status) == 0 ? Outcome::Opened : Outcome::Refused;
}

struct Options {
  std::uint64_t seed = 1;
  int iterations = 100;
  std::string keep;
  bool show = false;  // every damage and what the open said
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--seed")
      o.seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (name == "--iterations")
      o.iterations = std::atoi(argv[i + 1]);
    else if (name == "--keep")
      o.keep = argv[i + 1];
    else if (name == "--show")
      o.show = std::string(argv[i + 1]) == "1";
    else
      return false;
  }
  return argc % 2 == 1 && o.iterations > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--seed N] [--iterations N] [--keep DIR] [--show 1]\n", argv[0]);
    return 2;
  }
  char pattern[] = "/tmp/odbfuzzXXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) return 2;
  const std::string work = made;
  // Two clean folders: one closed, one copied while open (its log holds
  // commits the open recovers).
  const std::string closed = work + "/closed";
  const std::string open = work + "/open";
  fs::create_directories(closed);
  if (!makeStorage(closed, open)) {
    std::fprintf(stderr, "cannot make the storage to damage\n");
    return 2;
  }
  for (const std::string& file : filesUnder(closed))
    std::printf("clean: %s, %llu bytes\n", file.substr(closed.size()).c_str(),
                static_cast<unsigned long long>(fs::file_size(file)));
  int counts[4] = {};
  int faults = 0;
  for (int i = 0; i < options.iterations; ++i) {
    Damager damager(options.seed * 1000003u + std::uint64_t(i));
    const std::string folder = work + "/try";
    fs::remove_all(folder);
    fs::copy(i % 2 ? open : closed, folder, fs::copy_options::recursive);
    std::string what;
    damager.damage(folder, what);
    int signal = 0;
    const Outcome outcome = runOpen(folder, signal, work + "/child.log");
    ++counts[int(outcome)];
    if (options.show) {
      const std::string said = readText(work + "/child.log");
      std::printf("%d: %s\n%s  -> %s", i, outcome == Outcome::Opened ? "opened" : "refused", what.c_str(),
                  said.empty() ? "\n" : said.c_str());
    }
    if (outcome == Outcome::Crashed || outcome == Outcome::Hung) {
      ++faults;
      std::printf("FAULT seed %llu iteration %d: %s (signal %d) from a %s folder:\n%s",
                  static_cast<unsigned long long>(options.seed), i, outcome == Outcome::Hung ? "hung" : "crashed",
                  signal, i % 2 ? "open" : "closed", what.c_str());
      if (!options.keep.empty()) {
        const std::string kept = options.keep + "/fault-" + std::to_string(i);
        fs::create_directories(options.keep);
        fs::remove_all(kept);
        fs::copy(i % 2 ? open : closed, kept + "-clean", fs::copy_options::recursive);
        fs::rename(folder, kept);
      }
    }
  }
  fs::remove_all(work);
  std::printf("%d opens: %d opened, %d refused, %d crashed, %d hung\n", options.iterations, counts[0], counts[1],
              counts[2], counts[3]);
  return faults == 0 ? 0 : 1;
}
