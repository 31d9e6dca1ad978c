/*
 * Client side of a control protocol in which each request is a 16-bit code followed by its fields,
 * low byte first. connect() opens the socket and logs on; every later request passes through
 * beginRequest(), writes its fields and, where the protocol has a reply, reads it in wire order.
 * Requests and replies share one stream, so a list must be read to its end before the next
 * request. Whatever leaves the stream out of step goes to protocolFault(), which closes the
 * connection and tells the owner through OnConnectionLost.
 */
#include "ControlClient.h"

#include "_debug.h"
#include "_nettrans.h"

VEXIL_TRACE_GROUP()

namespace Monitor {

namespace {

using Vexil::Net::DataSocket;

// Request codes as they go over the wire; both ends must agree on them, so they cannot be
// renumbered here alone.
constexpr std::uint16_t kConnect = 0;
constexpr std::uint16_t kLogOff = 1;
constexpr std::uint16_t kShutdown = 19;
constexpr std::uint16_t kServicePort = 20;
constexpr std::uint16_t kServiceListen = 21;
constexpr std::uint16_t kFolderList = 24;
constexpr std::uint16_t kAddBackupItem = 27;
constexpr std::uint16_t kRemoveBackupItem = 28;
constexpr std::uint16_t kEditBackupItem = 29;
constexpr std::uint16_t kServerPath = 30;
constexpr std::uint16_t kBackupNow = 31;
constexpr std::uint16_t kIntegrityQuery = 32;
constexpr std::uint16_t kIntegritySwitch = 33;

// Low byte first: 01 02 00 00 gives 513. Each byte is widened before its shift, as a plain int
// would have its sign bit touched by the shift by 24.
std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

bool goodDepth(std::uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

ControlClient::ControlClient() : fSocket(std::make_unique<Vexil::Net::TCPClientSocket>()) {}

ControlClient::~ControlClient() { drop(); }

bool ControlClient::isConnected() const { return fData && fData->isConnected(); }

// Does nothing without a connection, so it may be called repeatedly. It does not call
// OnConnectionLost, which keeps a deliberate close apart from a fault.
void ControlClient::drop() {
  if (!fData) return;
  fSocket->disconnect();
  fData.reset();
}

void ControlClient::protocolFault(const char* what) {
  VTRACE(1, "Control connection closed: %s", what);
  // Noted before drop() clears fData. The callback comes last, when isConnected() is already
  // false, and a further fault on the closed client does not repeat it.
  const bool wasOpen = fData != nullptr;
  drop();
  if (wasOpen && OnConnectionLost) OnConnectionLost();
}

// The small writers below ignore this result; a request that has a reply shows the failure when
// the reply is read.
bool ControlClient::writeBytes(const void* data, std::size_t n) {
  if (!isConnected()) return false;
  return fData->write(data, int(n)) >= 0;
}

// Fills the whole buffer or fails. Zero bytes succeed even without a connection, so empty texts
// need no special case.
bool ControlClient::readBytes(void* data, std::size_t n) {
  if (n == 0) return true;
  if (!isConnected()) return false;
  auto* next = static_cast<std::uint8_t*>(data);
  while (n > 0) {
    // A read may deliver less than asked: 4 wanted and 3 received leaves a second round for 1.
    const int got = fData->read(next, int(n));
    // After a partial reply the place in the stream is unknown, so the connection cannot be used
    // further.
    if (got < 1) {
      protocolFault(got == -2 ? "the reply did not come in time" : "the reply was cut short");
      return false;
    }
    next += got;
    n -= std::size_t(got);
  }
  return true;
}

bool ControlClient::readU8(std::uint8_t& v) { return readBytes(&v, 1); }

bool ControlClient::readU32(std::uint32_t& v) {
  std::uint8_t b[4];
  if (!readBytes(b, 4)) return false;
  v = le32(b);
  return true;
}

// True only for status 0. False means either a refusal, with the connection still open, or a
// failed read, which has closed it; isConnected() tells them apart.
bool ControlClient::readStatus() {
  std::uint8_t b[2];
  if (!readBytes(b, 2)) return false;
  return (b[0] | b[1] << 8) == 0;
}

bool ControlClient::readText(std::string& text) {
  text.clear();
  std::uint32_t n = 0;
  if (!readU32(n)) return false;
  // Checked before the resize, so a wrong length cannot ask for a huge buffer.
  if (n > kMaxTextBytes) {
    protocolFault("a text longer than its limit");
    return false;
  }
  text.resize(n);
  if (readBytes(text.data(), n)) return true;
  // The buffer may be partly filled; callers get the whole text or an empty one.
  text.clear();
  return false;
}

// A length where -1 (FF FF FF FF on the wire) is a marker, not a size. readFolderEntry() takes it
// as the end of the list in one place and as a fault in another.
bool ControlClient::readLength(std::int32_t& length) {
  std::uint32_t v = 0;
  if (!readU32(v)) return false;
  length = std::int32_t(v);
  if (length < -1 || length > std::int32_t(kMaxTextBytes)) {
    protocolFault("a folder text length out of range");
    return false;
  }
  return true;
}

void ControlClient::writeU8(std::uint8_t v) { writeBytes(&v, 1); }

// Low byte first, whatever the machine's own order: code 24 goes out as 18 00 in hex.
void ControlClient::writeU16(std::uint16_t v) {
  const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
  writeBytes(b, 2);
}

void ControlClient::writeU32(std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  writeBytes(b, 4);
}

// The prefix counts bytes and no closing zero is sent: "abc" is 03 00 00 00 and three bytes.
// readText() expects the same layout.
void ControlClient::writeText(const std::string& text) {
  writeU32(std::uint32_t(text.size()));
  if (!text.empty()) writeBytes(text.data(), text.size());
}

// Must start every request. When it returns false nothing has been written, and the caller must
// not write fields or wait for a reply.
bool ControlClient::beginRequest(std::uint16_t code) {
  if (!fData) return false;
  // fData is still set although the other end has gone: this is where an idle client notices and
  // reports the loss.
  if (!fData->isConnected()) {
    protocolFault("the server has closed the connection");
    return false;
  }
  // Bytes that no request asked for: the stream is out of step.
  if (fData->available() > 0) {
    protocolFault("bytes arrived that no request asked for");
    return false;
  }
  VTRACE(2, "Control request %d", int(code));
  writeU16(code);
  return true;
}

// Any earlier connection is dropped first. A log-on answered with a nonzero status returns false
// but does not drop the connection here.
bool ControlClient::connect(const std::string& user, const std::string& password, const std::string& host,
                            std::uint16_t port) {
  drop();
  fSocket = std::make_unique<Vexil::Net::TCPClientSocket>();
  fSocket->setUseProxy(false);
  fSocket->connect(new Vexil::Net::TCPSocketAddress(Vexil::String::String(host.c_str()), port, false));
  if (!fSocket->isConnected()) return false;
  fData.reset(fSocket->dataSocket());
  // Set before the first request, so that waiting for the log-on reply is limited too. With 0 no
  // limit is set here.
  if (fTimeoutMs > 0) fData->setTimeout(Vexil::DateTime::GTimeDuration::milliseconds(fTimeoutMs));
  if (!beginRequest(kConnect)) return false;
  {
    // The block ends before the reply is read, so the section covers just the two credentials.
    DataSocket::SensitiveSection sensitive(*fData);
    writeText(user);
    writeText(password);
  }
  return readStatus();
}

// True means that there is no connection afterwards, also when there was none before or it broke
// during the request. Only a refused log-off, which leaves it open, gives false.
bool ControlClient::logOff() {
  if (!beginRequest(kLogOff)) return !isConnected();
  if (readStatus()) drop();
  return !isConnected();
}

// Shared form of the requests that consist of a code and an index and are answered by a status
// alone.
bool ControlClient::statusRequest(std::uint16_t code, std::uint32_t index) {
  if (!beginRequest(code)) return false;
  writeU32(index);
  return readStatus();
}

bool ControlClient::setServicePort(std::uint32_t index, std::uint16_t port) {
  if (!beginRequest(kServicePort)) return false;
  writeU32(index);
  writeU16(port);
  return readStatus();
}

bool ControlClient::setServiceListen(std::uint32_t index, bool listen) {
  if (!beginRequest(kServiceListen)) return false;
  writeU32(index);
  writeU8(listen ? 1 : 0);
  return readStatus();
}

bool ControlClient::shutdownServer(const std::string& user, const std::string& password) {
  if (!beginRequest(kShutdown)) return false;
  {
    DataSocket::SensitiveSection sensitive(*fData);
    writeText(user);
    writeText(password);
  }
  return readStatus();
}

// The index is sent only when given. 0 stands for an empty list, a refusal and a failure alike.
// After any other result the caller must read exactly that many elements, or beginRequest() finds
// the rest and closes the connection.
std::uint32_t ControlClient::listRequest(std::uint16_t code, const std::uint32_t* index) {
  if (!beginRequest(code)) return 0;
  if (index) writeU32(*index);
  std::uint32_t n = 0;
  if (!readStatus() || !readU32(n)) return 0;
  if (n > kMaxListCount) {
    protocolFault("a list longer than its limit");
    return 0;
  }
  return n;
}

bool ControlClient::readServiceInfo(ServiceInfo& info) {
  std::uint32_t port = 0;
  // The port comes as 32 bits here, while setServicePort() sends 16; its low half is kept.
  if (!readText(info.name) || !readU32(port) || !readU32(info.state) || !readU8(info.listen)) return false;
  info.port = std::uint16_t(port);
  return true;
}

bool ControlClient::readHistoryElement(HistoryElement& e) {
  // The && chain reads from left to right, so its order is the wire order, and it stops at the
  // first failure.
  return readU32(e.time.day) && readU32(e.time.ms) && readText(e.computer) && readText(e.user) &&
         readText(e.activity) && readU32(e.days) && readU32(e.ms);
}

std::string ControlClient::readUserName() {
  std::string name;
  if (!readText(name)) name.clear();
  return name;
}

bool ControlClient::readAutoBackupItem(AutoBackupItem& item) {
  std::uint32_t kind = 0;
  if (!readU32(kind)) return false;
  // Only the three kinds have a layout: any other would misread the rest of
  // the reply and be sent back as another kind on edit.
  if (kind > AutoBackupItem::Periodic) {
    protocolFault("an unknown backup schedule kind");
    return false;
  }
  item.kind = std::uint8_t(kind);
  bool ok = true;
  // The kind decides how many bytes follow: 12 for kind 0, 8 for kind 1 and 4 for kind 2. The path
  // and the two bytes after it are common to all.
  switch (kind) {
    case 0: ok = readU32(item.dayOfWeek) && readU32(item.time.day) && readU32(item.time.ms); break;
    case 1: ok = readU32(item.time.day) && readU32(item.time.ms); break;
    default: ok = readU32(item.periodMinutes); break;
  }
  return ok && readText(item.path) && readU8(item.overwrite) && readU8(item.flag);
}

// The field order must match readAutoBackupItem(), so that an item read from the server can be
// sent back by editAutoBackupItem().
void ControlClient::writeItem(const AutoBackupItem& item) {
  writeU32(item.kind);
  switch (item.kind) {
    case 0:
      writeU32(item.dayOfWeek);
      writeU32(item.time.day);
      writeU32(item.time.ms);
      break;
    case 1:
      writeU32(item.time.day);
      writeU32(item.time.ms);
      break;
    case 2: writeU32(item.periodMinutes); break;
    default: break;
  }
  writeText(item.path);
  writeU8(item.overwrite);
  writeU8(1);
}

// No reply is read for this request, so the caller learns nothing of its outcome. As no read
// follows, the written bytes are flushed explicitly. The remove, edit and integrity switch
// requests work the same way.
void ControlClient::addAutoBackupItem(const AutoBackupItem& item) {
  if (!beginRequest(kAddBackupItem)) return;
  writeItem(item);
  fData->flush();
}

void ControlClient::removeAutoBackupItem(std::uint32_t index) {
  if (!beginRequest(kRemoveBackupItem)) return;
  writeU32(index);
  fData->flush();
}

void ControlClient::editAutoBackupItem(std::uint32_t index, const AutoBackupItem& item) {
  if (!beginRequest(kEditBackupItem)) return;
  writeU32(index);
  writeItem(item);
  fData->flush();
}

void ControlClient::setIntegrityChecksEnabled(bool enabled) {
  if (!beginRequest(kIntegritySwitch)) return;
  writeU8(enabled ? 1 : 0);
  fData->flush();
}

// Only sends the request. The caller then calls readFolderEntry() until it returns false, and must
// do so before any other request.
bool ControlClient::listFolder(std::uint32_t folderId) {
  if (!beginRequest(kFolderList)) return false;
  writeU32(folderId);
  return isConnected();
}

// Six numbers come first: width, height, planes, bits per pixel, bytes per line and data size. A
// data size of 0 means no bitmap: the result is true, present is false and b is left alone.
bool ControlClient::readBitmap(WireBitmap& b, bool& present) {
  std::uint32_t f[6];
  for (std::uint32_t& v : f)
    if (!readU32(v)) return false;
  const std::uint32_t dataSize = f[5];
  present = dataSize != 0;
  if (!present) return true;
  b.width = f[0];
  b.height = f[1];
  // The least bytes a line needs, rounded up: 17 pixels of 1 bit give (17 + 7) / 8 = 3. The 64-bit
  // product cannot overflow before the width is checked.
  const std::uint64_t minLine = (std::uint64_t(f[0]) * f[3] + 7) / 8;
  // The data size must equal lines times height: 16 by 16 at 24 bits with 48 bytes a line needs
  // 768. Together with the limits on both sides this bounds the buffer before it is allocated.
  const bool sane = f[0] >= 1 && f[0] <= kMaxIconSide && f[1] >= 1 && f[1] <= kMaxIconSide && f[2] == 1 &&
                    goodDepth(f[3]) && f[4] >= minLine && f[4] <= 4 * kMaxIconSide &&
                    std::uint64_t(dataSize) == std::uint64_t(f[4]) * f[1];
  if (!sane) {
    protocolFault("an icon of an unusable size");
    return false;
  }
  b.planes = std::uint16_t(f[2]);
  b.bitsPerPixel = std::uint16_t(f[3]);
  b.bytesPerScanLine = f[4];
  b.data.resize(dataSize);
  return readBytes(b.data.data(), dataSize);
}

// False means the end of the list or a failure: at the end the connection is still open, after a
// failure it is closed. The entry is then empty in both cases.
bool ControlClient::readFolderEntry(FolderEntry& entry) {
  entry = FolderEntry{};
  std::int32_t length = 0;
  if (!readLength(length) || length == -1) return false;
  entry.name.resize(std::size_t(length > 0 ? length : 0));
  std::uint8_t children = 0;
  if (!readBytes(entry.name.data(), entry.name.size()) || !readU8(children) || !readU32(entry.imageIndex) ||
      !readU32(entry.folderId) || !readLength(length) || length == -1) {
    // A failed read has already reported its fault and closed the connection. If it is still open,
    // the path length was -1, which is no valid end in the middle of an entry.
    if (isConnected()) protocolFault("a folder entry without a path");
    entry = FolderEntry{};
    return false;
  }
  entry.hasChildren = children != 0;
  entry.path.resize(std::size_t(length));
  std::uint8_t hasIcon = 0;
  if (!readBytes(entry.path.data(), entry.path.size()) || !readU8(hasIcon)) {
    entry = FolderEntry{};
    return false;
  }
  if (hasIcon == 0) return true;
  // Built apart and moved into the entry only when colour and mask are both there, so an entry
  // never has half an icon. No mask is read after an absent colour bitmap.
  FolderEntry::Icon icon;
  bool present = false;
  if (!readBitmap(icon.colour, present)) {
    entry = FolderEntry{};
    return false;
  }
  if (!present) return true;
  if (!readBitmap(icon.mask, present)) {
    entry = FolderEntry{};
    return false;
  }
  if (present) entry.icon = std::move(icon);
  return true;
}

// Empty on a refusal or a failure, which the caller cannot tell from an empty path by the result
// alone.
std::string ControlClient::getServerPath() {
  std::string path;
  if (!beginRequest(kServerPath) || !readStatus()) return path;
  if (!readText(path)) path.clear();
  return path;
}

bool ControlClient::backupNow(const std::string& path) {
  if (!beginRequest(kBackupNow)) return false;
  writeText(path);
  return readStatus();
}

// The answer is a single byte with no status before it. Without an answer the result is true, so
// false is returned only when the server has said so.
bool ControlClient::getIntegrityChecksEnabled() {
  if (!beginRequest(kIntegrityQuery)) return true;
  std::uint8_t on = 0;
  if (!readU8(on)) return true;
  return on != 0;
}

}  // namespace Monitor
