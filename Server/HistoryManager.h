// The history of ended data connections: the file "history", a plain
// sequence of 171-byte records, only ever appended. A record is written in
// one write; a short write is cut back, and a partial record left at the end
// by a crash is cut off when the file opens, so readers may count records by
// the file size.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "_datetime.h"

namespace TolmServer {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

inline constexpr std::size_t kHistoryRecordSize = 171;
inline constexpr std::size_t kHistoryTextSize = 50;

using HistoryRecordBytes = std::array<std::uint8_t, kHistoryRecordSize>;

struct HistoryElement {
  GDateTime endTime;
  std::string computer;
  std::string user;
  std::string activity;
  std::int32_t days = 0;  // length of the session
  std::int32_t ms = 0;    // 0 to 86399999
};

// Session length as the record keeps it: whole days and the milliseconds
// left over, borrowing a day when the milliseconds go negative.
void sessionLength(const GDateTime& start, const GDateTime& end, std::int32_t& days, std::int32_t& ms);

HistoryRecordBytes encodeHistoryRecord(const HistoryElement& element);
// False when the bytes are not a record (separators out of place).
bool decodeHistoryRecord(const std::uint8_t* bytes, HistoryElement& element);

class HistoryManager {
public:
  // The write used for records; tests put a failing one in.
  using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);

  // Opens (or creates, mode 0640) the file; a file that cannot be opened
  // leaves a manager that ignores every record.
  explicit HistoryManager(const std::string& path, WriteFunction writer = nullptr);
  ~HistoryManager();
  HistoryManager(const HistoryManager&) = delete;
  HistoryManager& operator=(const HistoryManager&) = delete;

  bool isOpen() const { return fFd >= 0; }
  const std::string& path() const { return fPath; }

  // Appends one record; false when it could not be written whole (the file
  // then keeps its length from before).
  bool addHistoryElement(const GDateTime& endTime, const std::string& computer, const std::string& user,
                         const std::string& activity, std::int32_t days, std::int32_t ms);
  // The last `maxCount` records, oldest first.
  std::vector<HistoryElement> recentElements(std::size_t maxCount) const;

private:
  std::string fPath;
  int fFd = -1;
  WriteFunction fWrite;
  mutable std::recursive_mutex fLock;
};

}  // namespace TolmServer
