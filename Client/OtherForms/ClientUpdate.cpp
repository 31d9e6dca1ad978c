/*
 * Fetches a set of update files from the server, checks it against a signed manifest and hands it
 * to a separate update program. download() receives the files into a temporary folder, has
 * verifySet() check a non-empty set, moves the files to the update folder and last records them in
 * a list file. pendingCount() and pendingNames() read that list back, and launch() starts the
 * update program with its path. A refused offer is reported as Outcome::Refused, while trouble
 * during the transfer is thrown through fail().
 */
#include "ClientUpdate.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <openssl/evp.h>

#include "Platform/_ini.h"
#include "_exceptions.h"
#include "_logstart.h"

extern char** environ;

namespace ClientUpdate {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& text) { throw Vexil::Exceptions::ExceptionBase(text); }

void say(const Progress& p, const std::string& line) {
  if (p.log) p.log(line);
}

// Numbers arrive with the lowest byte first: the bytes 10 02 00 00 (hex) give 0x210, which is 528.
// The read must fill all four bytes, because b is not initialised.
std::uint32_t readU32(Channel& c) {
  std::uint8_t b[4];
  c.read(b, 4);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The request is ten bytes, low byte first in each number: kRequest in bytes 0 and 1, kBuild in 2
// to 5, kTransport in 6 to 9. A change of layout must keep the whole array filled, as all of it is
// sent.
void writeRequest(Channel& c) {
  std::uint8_t b[10];
  const auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  b[0] = std::uint8_t(kRequest);
  b[1] = std::uint8_t(kRequest >> 8);
  put32(2, kBuild);
  put32(6, kTransport);
  c.write(b, sizeof b);
}

// A folder that is removed with everything in it when the download ends.
struct Staging {
  std::string path;
  ~Staging() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters because this
    // destructor also runs while an exception from fail() is passing through. The path is empty
    // until the folder exists.
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::string hex(const unsigned char* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Accepts lowercase digits only, matching what hex() produces: "4f" gives 4 * 16 + 15 = 79, while
// "4F" and texts of odd length give no value. An empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> unhex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(std::uint8_t(hi * 16 + lo));
  }
  return out;
}

std::optional<std::string> sha256Of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // still have to be hashed. A 70000-byte file is hashed as 65536 and then 4464 bytes before the
    // loop ends.
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer, std::size_t(in.gcount())) != 1) return std::nullopt;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &length) != 1) return std::nullopt;
  return hex(md, length);
}

// Checks an Ed25519 signature, whose raw key is 32 bytes and signature 64. No digest is named in
// the init call because Ed25519 does its own hashing, and the message must be passed whole in one
// call.
bool signatureValid(const std::string& message, const std::vector<std::uint8_t>& signature,
                    const std::vector<std::uint8_t>& publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

// Trailing slashes are dropped because launch() adds its own, but a lone "/" is kept so that the
// root folder does not become an empty string.
Folders Folders::ofThisProgram() {
  Folders f;
  f.programFolder = Vexil::Debug::executableDirectory();
  while (f.programFolder.size() > 1 && f.programFolder.back() == '/') f.programFolder.pop_back();
  return f;
}

// Makes a name fit for a message: control characters and DEL become \x and two hex digits, so a
// line feed shows as \x0a. The backslash is escaped too, so that a literal "\x0a" in a name cannot
// be mistaken for an escape. Bytes from 0x80 up pass unchanged.
std::string shownName(const std::string& name) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\')
      ((out += "\\x") += digits[c >> 4]) += digits[c & 15];
    else
      out += char(c);
  }
  return out;
}

// An accepted name is a single path component: slashes are not in the permitted set, and the ban
// on a leading dot rules out "." and "..". Callers append such names to folder paths, so loosening
// this rule would let a name point outside the folder.
bool acceptableName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

const std::vector<std::uint8_t>& releaseKey() {
  // No release key is built in yet: until release engineering adds its
  // public half here, every downloaded set is refused.
  static const std::vector<std::uint8_t> key;
  return key;
}

// Returns no value when the set is good, otherwise the reason for refusing it. The manifest holds
// lines of digest, size and name, one "build" line, and a final "signature " line that covers all
// the text before it. The signature is checked before a line is interpreted, and the comparison
// then runs both ways: listed files must have come, and files that came must be listed.
std::optional<std::string> verifySet(const std::string& folder, const std::vector<std::string>& names,
                                     const std::vector<std::uint8_t>& publicKey) {
  if (publicKey.empty()) return "no release key to check the update with";
  std::ifstream in(folder + "/" + kManifestName, std::ios::binary);
  if (!in) return "the update has no manifest";
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // The last occurrence is taken, and it must start a line. The signed message is text[0, mark),
  // including the line break just before the mark; the 10 skipped below is the length of
  // "signature ".
  const std::size_t mark = text.rfind("signature ");
  if (mark == std::string::npos || (mark > 0 && text[mark - 1] != '\n')) return "the manifest is not signed";
  std::string signatureText = text.substr(mark + 10);
  // Line ends are stripped because unhex() would refuse them as digits.
  while (!signatureText.empty() && (signatureText.back() == '\n' || signatureText.back() == '\r'))
    signatureText.pop_back();
  const auto signature = unhex(signatureText);
  if (!signature || !signatureValid(text.substr(0, mark), *signature, publicKey))
    return "the manifest's signature does not match";

  std::set<std::string> listed;
  // Being optional, this tells a missing build line from build 0, and lets a second build line be
  // refused.
  std::optional<std::uint32_t> build;
  std::istringstream lines(text.substr(0, mark));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("build ", 0) == 0) {
      const char* first = line.data() + 6;
      const char* last = line.data() + line.size();
      std::uint32_t number = 0;
      const auto parsed = std::from_chars(first, last, number);
      // Requiring the parse to reach the end of the line refuses trailing text: "build 12x" stops
      // at the x and is malformed.
      if (build || parsed.ec != std::errc() || parsed.ptr != last) return "the manifest's build line is malformed";
      build = number;
      continue;
    }
    std::istringstream fields(line);
    std::string digest, name;
    std::int64_t size = -1;
    // A blank line fails here too, since the three fields cannot be read from it.
    if (!(fields >> digest >> size >> name)) return "a line of the manifest is malformed";
    const fs::path path = fs::path(folder) / name;
    std::error_code ec;
    // The name is tested before the path is looked up: joining an absolute name to a folder with
    // fs::path would drop the folder altogether.
    if (!acceptableName(name) || !fs::is_regular_file(path, ec)) return "the manifest names a file that did not come";
    // On failure file_size() returns the largest unsigned value, which becomes -1 after the cast
    // and could equal a listed size of -1, so ec is tested as well.
    if (std::int64_t(fs::file_size(path, ec)) != size || ec) return "the size of " + name + " does not match";
    // If the file cannot be hashed the result is empty, which compares unequal to the listed
    // digest, so the set is refused.
    if (sha256Of(path.string()) != digest) return "the digest of " + name + " does not match";
    listed.insert(name);
  }
  // This catches extra files that the manifest does not mention. The manifest itself is exempt,
  // since it cannot contain its own digest.
  for (const std::string& name : names)
    if (name != kManifestName && !listed.count(name)) return name + " is not in the manifest";
  // A set signed for this build or an older one would take the client back.
  if (!build) return "the manifest names no build";
  if (*build <= kBuild)
    return "the manifest is for build " + std::to_string(*build) + ", not newer than this build " +
           std::to_string(kBuild);
  return std::nullopt;
}

Outcome download(Channel& channel, const Folders& folders, const Progress& progress,
                 const std::vector<std::uint8_t>& publicKey) {
  // Without a release key no set can be checked: the offer is refused
  // before anything is asked for, so nothing is downloaded to be thrown away.
  if (publicKey.empty()) {
    say(progress, "AUP: AutoUpdate refused: this build carries no release key to check an update with.");
    return Outcome::Refused;
  }
  say(progress, "AUP: Downloading autoupdate files...");
  writeRequest(channel);
  std::uint8_t flag = 0;
  channel.read(&flag, 1);
  // A zero byte is the server's denial. It is an ordinary outcome and not an exception, and
  // nothing has been created on disk by then.
  if (flag == 0) {
    say(progress, "AUP: AutoUpdate failed. Server denied autoupdate request.");
    return Outcome::Refused;
  }
  const std::string update = folders.updateFolder();
  std::error_code ec;
  // The error is not examined here: if the folder is still missing, mkdtemp() below fails and
  // throws.
  fs::create_directories(update, ec);
  ::chmod(update.c_str(), 0700);
  say(progress, "AUP: Downloading to " + update);
  // Read as signed so that a count such as 0xFFFFFFFF becomes -1 and is caught by the range check.
  const std::int32_t n = std::int32_t(readU32(channel));
  say(progress, "AUP: file count=" + std::to_string(n));
  if (n < 0 || n > kMaxFiles) fail("The server offered an update of " + std::to_string(n) + " files.");

  Staging staging;
  // mkdtemp() replaces the X characters in place, so pattern holds the real folder name
  // afterwards. The folder lies inside the update folder so that the files can later be moved by a
  // plain rename, which does not work across file systems.
  std::string pattern = update + "/incoming.XXXXXX";
  if (!::mkdtemp(pattern.data())) fail("Cannot create folder " + pattern + ": " + std::strerror(errno));
  staging.path = pattern;

  std::vector<std::string> names;
  std::vector<char> piece(kPiece);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t length = readU32(channel);
    // Bounded before the string is allocated, so a bad length cannot ask for gigabytes of memory.
    if (length > 255) fail("The server sent a file name of " + std::to_string(length) + " bytes.");
    std::string name(length, '\0');
    if (length) channel.read(name.data(), length);
    const std::int32_t size = std::int32_t(readU32(channel));
    // Checked before it reaches the log; a refused name is shown escaped.
    if (!acceptableName(name))
      fail("The server sent the file name \"" + shownName(name) + "\", which is not a plain name.");
    say(progress, "AUP: downloading " + name + ", size=" + std::to_string(size));
    if (size < 0 || size > kMaxFileSize) fail("The server sent a file size of " + std::to_string(size) + ".");
    for (const std::string& earlier : names)
      if (earlier == name) fail("The server sent the file " + name + " twice.");
    if (progress.file) progress.file(i, n, name, size);
    names.push_back(name);
    const std::string path = staging.path + "/" + name;
    // O_EXCL insists on a new file. On a file system that ignores letter case it also stops two
    // names that differ only in case, which the comparison above lets through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("Cannot open file " + path + ": " + std::strerror(errno));
    // Closes the descriptor when this file is done and also when a read, a callback or fail()
    // throws midway.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    std::int64_t done = 0;
    std::uint32_t k = 0;
    // The last piece is short; a size that is a multiple of the piece ends
    // with an empty one.
    do {
      // With a size of 2 * kPiece + 5 the pieces are kPiece, kPiece and 5; with exactly 2 * kPiece
      // a third piece of 0 follows, for which nothing is read. The piece callback runs before the
      // data is read, the bytes callback after it is written, and an empty file still gets one
      // call of each.
      k = std::uint32_t(std::min<std::int64_t>(kPiece, size - done));
      if (progress.piece) progress.piece(k);
      if (k) channel.read(piece.data(), k);
      // write() may take fewer bytes than asked, so the loop continues from where it stopped; a
      // call interrupted by a signal is repeated.
      for (std::uint32_t written = 0; written < k;) {
        const ssize_t w = ::write(fd, piece.data() + written, k - written);
        if (w < 0) {
          if (errno == EINTR) continue;
          fail("Cannot write file " + path + ": " + std::strerror(errno));
        }
        written += std::uint32_t(w);
      }
      done += k;
      if (progress.bytes) progress.bytes(done);
    } while (k == kPiece);
  }

  // Nothing is listed that the release key does not vouch for; an empty
  // set applies nothing.
  if (n > 0)
    if (const auto refusal = verifySet(staging.path, names, publicKey)) fail("The update was refused: " + *refusal + ".");

  // rename() replaces a file of the same name from an earlier download. The list file is touched
  // only after all the moves, so a failed move leaves it unchanged.
  for (const std::string& name : names) {
    const std::string target = update + "/" + name;
    if (::rename((staging.path + "/" + name).c_str(), target.c_str()) != 0)
      fail("Cannot move " + name + " into " + update + ": " + std::strerror(errno));
  }
  const std::string list = folders.listFile();
  say(progress, "AUP: Creating list file " + list);
  Vexil::Platforms::IniDocument ini;
  if (!ini.load(list.c_str())) fail("Cannot read " + list + ": " + std::strerror(errno));
  // Old entries must go first: if an earlier set had five files and this one three, keys 3 and 4
  // would otherwise stay behind. Removing just this section leaves others in the document alone.
  ini.removeSection(kSection);
  const std::string apply = folders.applyFolder();
  for (std::size_t j = 0; j < names.size(); ++j) {
    ini.write(kSection, std::to_string(j), names[j]);
    // The update program replaces the file: it must be writable.
    struct stat st {};
    // Joined without a separator, so applyFolder() has to end with a slash.
    const std::string applied = apply + names[j];
    // Adds the owner's write permission and keeps the other mode bits: 0555 becomes 0755. A file
    // that is not installed yet fails stat() and is skipped.
    if (::stat(applied.c_str(), &st) == 0) ::chmod(applied.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  ini.write(kSection, "ApplyDir", apply);
  // An empty set is recorded with a count of 0, which pendingNames() reads as no files.
  ini.write(kSection, "Count", std::to_string(names.size()));
  if (!ini.save(list.c_str())) fail("Cannot write " + list + ": " + std::strerror(errno));
  return Outcome::Downloaded;
}

// A missing or unreadable list, a missing Count and a Count that is not a number all give 0.
long pendingCount(const std::string& listFile) {
  Vexil::Platforms::IniDocument ini;
  std::string value = "0";
  if (!ini.load(listFile.c_str()) || !ini.read(kSection, "Count", value)) return 0;
  return std::atol(value.c_str());
}

std::vector<std::string> pendingNames(const std::string& listFile) {
  Vexil::Platforms::IniDocument ini;
  std::vector<std::string> names;
  if (!ini.load(listFile.c_str())) return names;
  const long count = pendingCount(listFile);
  for (long j = 0; j < count; ++j) {
    std::string name;
    // A missing key is skipped, so the result can be shorter than Count.
    if (ini.read(kSection, std::to_string(j), name)) names.push_back(name);
  }
  return names;
}

// The returned function reports only whether the program could be started; it neither waits for it
// nor sees its exit status.
Spawner processSpawner() {
  return [](const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The array only borrows the strings, which outlive the call. posix_spawn() takes pointers to
    // non-const characters, hence the casts, and needs the closing null to find the end.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard streams go to the update program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns its error code, but launch() logs errno, so the code is copied there.
    // This comes after the clean-up call so that it cannot be overwritten.
    if (rc != 0) errno = rc;
    return rc == 0;
  };
}

// Returns as soon as the update program has started. A spawner passed in here should set errno
// when it returns false, because the failure line is built from it.
bool launch(const Folders& folders, const Spawner& spawn, const std::function<void(const std::string&)>& log) {
  const std::string list = folders.listFile();
  const auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  say("AUP: List file " + list);
  char pid[32];
  std::snprintf(pid, sizeof pid, "%X", unsigned(::getpid()));
  const std::string program = folders.programFolder + "/autoupdate";
  // Both values travel as one argument, the process id in uppercase hex, then a comma and the list
  // path: process 6699 gives "1A2B," followed by the path.
  const std::string argument = std::string(pid) + "," + list;
  say("AUP: Calling " + program + " " + argument);
  if (!spawn(program, {argument})) {
    say(std::string("AUP: Starting the update program failed, ") + std::strerror(errno));
    return false;
  }
  say("AUP: autoupdate ran.");
  return true;
}

}  // namespace ClientUpdate
