/*
 * Keeps ended sessions as fixed-size binary records in one file and reads the newest back.
 * Encoding and decoding share the same fixed offsets, so a record's place is its index times 171
 * and the number of records follows from the file size. Opening and appending both cut off a
 * partial record to keep that true, and one lock covers appends and reads.
 */
#include "HistoryManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "PeerText.h"
#include "ServerLog.h"

namespace TolmServer {

namespace {

constexpr std::int32_t kMsPerDay = 86400000;

// Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void putU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The monitor shows the record's texts: no control byte goes in.
void putText(std::uint8_t* at, const std::string& text) {
  const std::string shown = shownText(text);
  // The zero fill ends a short text; a text of 50 bytes or more fills the field and has no end
  // mark.
  std::memset(at, 0, kHistoryTextSize);
  std::memcpy(at, shown.data(), std::min(shown.size(), kHistoryTextSize));
}

// Without a zero in the field the text is all 50 bytes; the search stops there so that it does not
// run into the next field.
std::string getText(const std::uint8_t* at) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(at, 0, kHistoryTextSize));
  return std::string(reinterpret_cast<const char*>(at), end ? std::size_t(end - at) : kHistoryTextSize);
}

ssize_t plainWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

}  // namespace

void sessionLength(const GDateTime& start, const GDateTime& end, std::int32_t& days, std::int32_t& ms) {
  days = end.dayNumber() - start.dayNumber();
  ms = end.msOfDay() - start.msOfDay();
  // From day 10 at 86399000 ms to day 11 at 1000 ms gives 1 day and -86398000 ms; borrowing the
  // day leaves 0 days and 2000 ms.
  if (ms < 0) {
    --days;
    ms += kMsPerDay;
  }
}

HistoryRecordBytes encodeHistoryRecord(const HistoryElement& element) {
  // Two numbers, three texts and two numbers, with one mark byte after each pair and each text: 9
  // + 3 * 51 + 9 = 171.
  HistoryRecordBytes record{};
  putU32(&record[0], std::uint32_t(element.endTime.dayNumber()));
  putU32(&record[4], std::uint32_t(element.endTime.msOfDay()));
  record[8] = 0x09;
  putText(&record[9], element.computer);
  record[59] = 0x09;
  putText(&record[60], element.user);
  record[110] = 0x09;
  putText(&record[111], element.activity);
  record[161] = 0x09;
  putU32(&record[162], std::uint32_t(element.days));
  putU32(&record[166], std::uint32_t(element.ms));
  record[170] = 0x0A;
  return record;
}

bool decodeHistoryRecord(const std::uint8_t* bytes, HistoryElement& element) {
  // The marks are tested before anything is stored, so a refused record leaves the element as it
  // was. Texts may hold any byte but their place is fixed, so nothing is searched for.
  if (bytes[8] != 0x09 || bytes[59] != 0x09 || bytes[110] != 0x09 || bytes[161] != 0x09 || bytes[170] != 0x0A)
    return false;
  element.endTime = GDateTime::fromParts(std::int32_t(getU32(&bytes[0])), std::int32_t(getU32(&bytes[4])));
  element.computer = getText(&bytes[9]);
  element.user = getText(&bytes[60]);
  element.activity = getText(&bytes[111]);
  element.days = std::int32_t(getU32(&bytes[162]));
  element.ms = std::int32_t(getU32(&bytes[166]));
  return true;
}

HistoryManager::HistoryManager(const std::string& path, WriteFunction writer)
    : fPath(path), fWrite(writer ? writer : &plainWrite) {
  fFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fFd < 0) {
    SRV_ERROR("Cannot open the history file %s: %s", path.c_str(), std::strerror(errno));
    return;
  }
  struct stat info {};
  // A file of 400 bytes holds two whole records (342 bytes) and 58 bytes over, so it is cut to
  // 342.
  if (::fstat(fFd, &info) == 0 && info.st_size % off_t(kHistoryRecordSize) != 0) {
    const off_t whole = info.st_size - info.st_size % off_t(kHistoryRecordSize);
    SRV_LOG("History file %s ends in a partial record: cut from %lld to %lld bytes", path.c_str(),
            static_cast<long long>(info.st_size), static_cast<long long>(whole));
    if (::ftruncate(fFd, whole) != 0)
      SRV_ERROR("Cannot cut the history file %s: %s", path.c_str(), std::strerror(errno));
  }
}

HistoryManager::~HistoryManager() {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

bool HistoryManager::addHistoryElement(const GDateTime& endTime, const std::string& computer,
                                       const std::string& user, const std::string& activity, std::int32_t days,
                                       std::int32_t ms) {
  DTRACE("HistoryManager::addHistoryElement()");
  const HistoryRecordBytes record = encodeHistoryRecord({endTime, computer, user, activity, days, ms});
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (fFd < 0) return false;
  // Taken under the lock, as the length that a failed append is cut back to.
  const off_t end = ::lseek(fFd, 0, SEEK_END);
  if (end < 0) return false;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = fWrite(fFd, record.data() + done, record.size() - done);
    // An interrupted write moved nothing and is tried again; after a short one the loop goes on
    // with the rest. A result of zero counts as failure, or the loop might never end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  if (done == record.size()) return true;
  // Whatever part reached the file would shift every later record.
  SRV_ERROR("History record not written (%zu of %zu bytes): %s", done, record.size(), std::strerror(errno));
  if (::ftruncate(fFd, end) != 0) SRV_ERROR("Cannot cut the history file back: %s", std::strerror(errno));
  return false;
}

std::vector<HistoryElement> HistoryManager::recentElements(std::size_t maxCount) const {
  std::vector<HistoryElement> elements;
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (fFd < 0) return elements;
  struct stat info {};
  if (::fstat(fFd, &info) != 0) return elements;
  const std::size_t total = std::size_t(info.st_size) / kHistoryRecordSize;
  // Comparing first keeps the unsigned subtraction from wrapping: 5 records with a maxCount of 3
  // start at index 2, 2 records at index 0.
  const std::size_t first = total > maxCount ? total - maxCount : 0;
  HistoryRecordBytes record{};
  for (std::size_t i = first; i < total; ++i) {
    // Reads at a given offset without moving the file position; a short read ends the list with
    // what was gathered so far.
    if (::pread(fFd, record.data(), record.size(), off_t(i * kHistoryRecordSize)) != ssize_t(record.size())) break;
    HistoryElement element;
    // A record with misplaced marks is skipped, so fewer than maxCount may come back.
    if (decodeHistoryRecord(record.data(), element)) elements.push_back(std::move(element));
  }
  return elements;
}

}  // namespace TolmServer
