// The monitor's end of the server's control protocol: one TCP connection over
// which every request is written and its reply read before the call returns.
// Little-endian fields, no framing. Requests report failure by their result
// (false, 0 or an empty text); nothing is thrown.
//
// The peer is outside input: texts, counts and icon sizes are checked before
// anything is allocated, and a short read, a value out of range or bytes that
// no request asked for close the connection, so no later reply is misread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vexil::Net {
class DataSocket;
class TCPClientSocket;
}  // namespace Vexil::Net

namespace Monitor {

// A date and time as the wire carries it: day 0 is 1 January of year 1.
struct WireDateTime {
  std::uint32_t day = 0;
  std::uint32_t ms = 0;
};

struct ServiceInfo {
  std::string name;
  std::uint16_t port = 0;  // the wire's u32, low 16 bits
  std::uint32_t state = 0;  // 0 started, 1 stopped, 2 paused
  std::uint8_t listen = 0;
};

struct HistoryElement {
  WireDateTime time;
  std::string computer;
  std::string user;
  std::string activity;
  std::uint32_t days = 0;
  std::uint32_t ms = 0;
};

struct AutoBackupItem {
  enum Kind : std::uint8_t { Weekly = 0, Daily = 1, Periodic = 2 };
  std::uint8_t kind = Weekly;
  std::uint32_t dayOfWeek = 0;  // 0 is Sunday
  WireDateTime time;            // only the time of day counts
  std::uint32_t periodMinutes = 0;
  std::string path;
  std::uint8_t overwrite = 0;
  std::uint8_t flag = 1;
};

// One bitmap of a folder icon, checked: at most 256 x 256 pixels at 1, 4, 8,
// 24 or 32 bits, data = bytesPerScanLine x height bytes.
struct WireBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t bytesPerScanLine = 0;
  std::vector<std::uint8_t> data;
};

struct FolderEntry {
  std::string name;
  bool hasChildren = false;
  std::uint32_t imageIndex = 0;
  std::uint32_t folderId = 0;
  std::string path;
  struct Icon {
    WireBitmap colour;
    WireBitmap mask;
  };
  std::optional<Icon> icon;
};

// Limits on what the peer may announce.
inline constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
inline constexpr std::uint32_t kMaxListCount = 100000;
inline constexpr std::uint32_t kMaxIconSide = 256;
// The folder id that asks for the top level.
inline constexpr std::uint32_t kTopFolder = 0xFFFFFFFFu;

class ControlClient {
public:
  ControlClient();
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // A read waits at most this long (0: as long as the socket takes).
  void setReadTimeoutMs(int ms) { fTimeoutMs = ms; }

  // Connects (a live connection is dropped first) and logs in; the TCP
  // connection stays up when the log-in is refused.
  bool connect(const std::string& user, const std::string& password, const std::string& host,
               std::uint16_t port);
  // True when the socket is closed afterwards.
  bool logOff();
  bool isConnected() const;

  bool startService(std::uint32_t index) { return statusRequest(11, index); }
  bool stopService(std::uint32_t index) { return statusRequest(12, index); }
  bool pauseService(std::uint32_t index) { return statusRequest(13, index); }
  bool resumeService(std::uint32_t index) { return statusRequest(14, index); }
  bool setServicePort(std::uint32_t index, std::uint16_t port);
  bool setServiceListen(std::uint32_t index, bool listen);
  bool shutdownServer(const std::string& user, const std::string& password);

  // List requests answer the count; the records follow, read one by one
  // before any other request. A record reader answers false once the
  // connection has failed.
  std::uint32_t getServiceCount() { return listRequest(15, nullptr); }
  std::uint32_t getHistoryCount() { return listRequest(16, nullptr); }
  std::uint32_t getUserCount() { return listRequest(17, nullptr); }
  std::uint32_t getActivityCount(std::uint32_t serviceRow) { return listRequest(18, &serviceRow); }
  std::uint32_t getAutoBackupCount() { return listRequest(26, nullptr); }
  bool readServiceInfo(ServiceInfo& info);
  bool readHistoryElement(HistoryElement& element);
  // An unreadable name gives the empty text.
  std::string readUserName();
  std::string readActivity() { return readUserName(); }
  // A kind other than the three is a damaged reply: the connection is
  // dropped and the answer is false.
  bool readAutoBackupItem(AutoBackupItem& item);

  // Commands the server does not answer.
  void addAutoBackupItem(const AutoBackupItem& item);
  void removeAutoBackupItem(std::uint32_t index);
  void editAutoBackupItem(std::uint32_t index, const AutoBackupItem& item);
  void setIntegrityChecksEnabled(bool enabled);

  // Folders of the server machine: entries follow until the end mark, for
  // which (or for a failed read) readFolderEntry answers false with an
  // empty entry. An entry may have an empty name; it is read whole.
  bool listFolder(std::uint32_t folderId);
  bool readFolderEntry(FolderEntry& entry);

  // Empty on failure.
  std::string getServerPath();
  bool backupNow(const std::string& path);
  // An unreadable byte answers "enabled" and drops the connection.
  bool getIntegrityChecksEnabled();

  // Runs after the connection was dropped for a protocol fault.
  std::function<void()> OnConnectionLost;

  // Low level, for the requests above.
  bool writeBytes(const void* data, std::size_t n);
  bool readBytes(void* data, std::size_t n);

private:
  bool beginRequest(std::uint16_t code);
  bool statusRequest(std::uint16_t code, std::uint32_t index);
  std::uint32_t listRequest(std::uint16_t code, const std::uint32_t* index);
  bool readStatus();
  bool readU8(std::uint8_t& v);
  bool readU32(std::uint32_t& v);
  bool readText(std::string& text);
  bool readLength(std::int32_t& length);
  bool readBitmap(WireBitmap& bitmap, bool& present);
  void writeU8(std::uint8_t v);
  void writeU16(std::uint16_t v);
  void writeU32(std::uint32_t v);
  void writeText(const std::string& text);
  void writeItem(const AutoBackupItem& item);
  // Closes the connection after a fault of the peer's stream.
  void protocolFault(const char* what);
  void drop();

  std::unique_ptr<Vexil::Net::TCPClientSocket> fSocket;
  std::unique_ptr<Vexil::Net::DataSocket> fData;
  int fTimeoutMs = 0;
};

}  // namespace Monitor
