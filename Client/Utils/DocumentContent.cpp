/*
 * Moves a document between a plain file and the archive in its blob. Storing empties the blob and
 * writes one entry; extraction goes through extractContentAs, which rewinds the blob and fills a
 * file that must not exist yet. The public routines differ in who owns the folder and what the
 * file is called. Copying to a chosen target adds a second step: the content is first unpacked in
 * a temporary folder and then copied. Failures leave as exceptions, while Fd and PrivateTempFolder
 * clean up on the way out.
 */
#include "DocumentContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Storage/_vsafile.h"
#include "_OdbBlob.h"
#include "_debug.h"
#include "_exceptions.h"
#include "_streams.h"

VEXIL_TRACE_GROUP()

using Vexil::Exceptions::VexilLibException;
using Vexil::Storage::VsaFile;

namespace DocumentContent {

namespace {

class Fd {
public:
  explicit Fd(int fd) : fFd(fd) {}
  ~Fd() {
    if (fFd >= 0) ::close(fFd);
  }
  // A copy would close the same descriptor twice, the second time perhaps one that was reused
  // since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fFd; }
  // Closes now and reports a failed close (a write that did not reach the disk).
  bool close() {
    const int fd = fFd;
    // Forgotten before closing, so the destructor does not close it again even when this close
    // fails.
    fFd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int fFd;
};

[[noreturn]] void fail(const std::string& what, int error) {
  throw VexilLibException(what + ": " + std::strerror(error));
}

void copyFile(const std::string& source, int sourceFd, const std::string& target, int targetFd) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(sourceFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read " + source, errno);
    if (n == 0) return;
    // write may take only part of the buffer: of 65536 bytes it may take 40000, and the next round
    // sends the other 25536. An interrupted write leaves done as it was.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(targetFd, buffer + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) fail("Cannot write " + target, errno);
      done += w;
    }
  }
}

// The extracted content, opened without following a link; only a plain file counts.
int openContent(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("The document content has no file \"content\"", errno);
  struct stat st {};
  // Checks the open descriptor, not the path, so the file tested is the one read later. No Fd owns
  // it yet, hence the close by hand.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw VexilLibException("The document content \"content\" is not a plain file");
  }
  return fd;
}

// The entry "content" as a new file at `path`, removed again when it fails.
void extractContentAs(Vexil::Streams::SizedStream& blob, const std::string& path,
                      const Vexil::Storage::VsaLimits& limits) {
  Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    VTRACE(1, "Document file refused: %s (%s)", path.c_str(), std::strerror(errno));
    // Thrown outside the try block: the handler below must not unlink a file that was already
    // there.
    fail("Cannot create " + path, errno);
  }
  try {
    blob.seek(0, 0);
    VsaFile archive(&blob, false);
    if (!archive.extractEntry(kContentEntry, out.get(), limits))
      throw VexilLibException("The document content has no file \"content\"");
    // Closed inside the try block, so that a late write error removes the file too.
    if (!out.close()) fail("Cannot write " + path, errno);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

}  // namespace

void storeFileContent(Vexil::Streams::SizedStream& blob, const std::string& path) {
  // A fresh archive each time: nothing of the old content may remain behind it.
  blob.setSize(0);
  blob.seek(0, 0);
  VsaFile archive(&blob, true);
  archive.addFile(path.c_str(), kContentEntry);
}

void storeFileContent(Vexil::Odb::OdbBlob* blob, const std::string& path) {
  Vexil::Odb::OdbBlobStream stream(*blob);
  storeFileContent(stream, path);
}

std::string extractContent(Vexil::Streams::SizedStream& blob, const std::string& folder,
                           const Vexil::Storage::VsaLimits& limits) {
  const std::string path = folder + "/" + kContentEntry;
  extractContentAs(blob, path, limits);
  return path;
}

void extractContentToFile(Vexil::Streams::SizedStream& blob, const std::string& target,
                          const Vexil::Storage::VsaLimits& limits) {
  PrivateTempFolder folder("tolm-content");
  // Unpacked completely before the target is opened: a damaged or oversized archive leaves an
  // existing target untouched, since O_TRUNC comes later.
  const std::string content = extractContent(blob, folder.path(), limits);
  Fd source(openContent(content));
  // The user chose the target and was asked before it is replaced.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.get() < 0) fail("Cannot create " + target, errno);
  copyFile(content, source.get(), target, out.get());
  if (!out.close()) fail("Cannot write " + target, errno);
}

void extractContentToFile(Vexil::Odb::OdbBlob* blob, const std::string& target) {
  const Vexil::Odb::OdbBlob& readOnly = *blob;
  Vexil::Odb::OdbBlobStream stream(readOnly);
  extractContentToFile(stream, target);
}

std::string safeBaseName(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  std::string name;
  for (char c : fileName)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  // Tested after the filtering, because dropping characters can create these names: a control
  // character between two dots leaves "..".
  if (name.empty() || name == "." || name == "..") return kContentEntry;
  return name;
}

std::string extractDocumentFileInto(Vexil::Streams::SizedStream& blob, const std::string& folder,
                                    std::string_view fileName, const Vexil::Storage::VsaLimits& limits) {
  const std::string path = folder + "/" + safeBaseName(fileName);
  extractContentAs(blob, path, limits);
  return path;
}

DocumentFile extractDocumentFile(Vexil::Streams::SizedStream& blob, std::string_view fileName,
                                 const Vexil::Storage::VsaLimits& limits) {
  // The object owns the folder before anything is extracted, so an exception removes it.
  DocumentFile file{PrivateTempFolder("tolm-document"), {}};
  file.path = extractDocumentFileInto(blob, file.folder.path(), fileName, limits);
  return file;
}

}  // namespace DocumentContent
