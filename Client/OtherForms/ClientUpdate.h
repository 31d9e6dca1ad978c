// The client's update from its server, without a window: data request 11,
// the downloaded set checked against a signed manifest before anything is
// listed, the list file "__autoupdate.lst" (section "UpdatePending") and
// the start of the update program. Everything lives in the folder of the
// client's executable: the update folder "AutoUpdate" and the apply folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ClientUpdate {

constexpr std::uint32_t kBuild = 162;
constexpr std::uint32_t kTransport = 133;
constexpr std::uint16_t kRequest = 11;
// Outside input: more files or bigger ones are refused as a broken reply.
constexpr std::int32_t kMaxFiles = 16;
constexpr std::int64_t kMaxFileSize = 512ll * 1024 * 1024;
constexpr std::uint32_t kPiece = 4096;
constexpr const char* kListFileName = "__autoupdate.lst";
constexpr const char* kSection = "UpdatePending";
// The file of the set that names every other file with its size and
// SHA-256 and the build the set updates to ("build <n>"), signed with the
// release key.
constexpr const char* kManifestName = "autoupdate.manifest";

struct Folders {
  std::string programFolder;  // the executable's folder, no trailing '/'
  std::string updateFolder() const { return programFolder + "/AutoUpdate"; }
  std::string listFile() const { return updateFolder() + "/" + kListFileName; }
  std::string applyFolder() const { return programFolder + "/"; }
  static Folders ofThisProgram();
};

// The server connection as the download uses it.
class Channel {
public:
  virtual ~Channel() = default;
  virtual void write(const void* data, std::uint32_t n) = 0;
  // Exactly n bytes, or throws.
  virtual void read(void* data, std::uint32_t n) = 0;
};

struct Progress {
  // Before file i (from 0) of n.
  std::function<void(int i, int n, const std::string& name, std::int32_t size)> file;
  std::function<void(std::int64_t done)> bytes;
  std::function<void(std::uint32_t length)> piece;  // every read of the loop
  std::function<void(const std::string&)> log;
};

// A bare file name: letters, digits, '.', '_', '-', not starting with '.'.
bool acceptableName(const std::string& name);
// A name from outside as it may be logged or shown: control characters and
// the backslash become "\xNN", so one name stays one line of plain text.
std::string shownName(const std::string& name);

// The release key's public half (32 bytes of Ed25519); empty when this
// build carries none, and then no downloaded set is accepted.
const std::vector<std::uint8_t>& releaseKey();

// Checks the manifest's signature, that it names exactly the other files
// with their sizes and digests, and a build newer than this one (an older
// signed set is not taken again). The text of the refusal, else nullopt.
std::optional<std::string> verifySet(const std::string& folder, const std::vector<std::string>& names,
                                     const std::vector<std::uint8_t>& publicKey);

enum class Outcome { Refused, Downloaded };
// Refused at once, before request 11, without a release key. Otherwise
// request 11 and the files. The files go to a fresh staging folder, are
// verified, then moved into the update folder, and the list is written
// last; a failure throws Vexil::Exceptions::ExceptionBase and leaves the
// list of an earlier download as it was.
Outcome download(Channel& channel, const Folders& folders, const Progress& progress,
                 const std::vector<std::uint8_t>& publicKey);

// "Count" of the list as atol reads it (0 for a missing file or key).
long pendingCount(const std::string& listFile);
// The names of the pending set.
std::vector<std::string> pendingNames(const std::string& listFile);

// Starts a program without a shell; false when it could not be started.
using Spawner = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
Spawner processSpawner();
// The update program "<program folder>/autoupdate" with the single
// argument "<pid in hex>,<list file>"; the client does not wait.
bool launch(const Folders& folders, const Spawner& spawn, const std::function<void(const std::string&)>& log);

}  // namespace ClientUpdate
