// Client certificates issued before a log-in (requests 153 and 155), counted
// per peer address: each is a new object in the master database, and a
// stranger who connects again and again must not grow it without end. A
// real client asks once per installation, so the quota never meets it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace TolmServer {

class CertificateQuota {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kDefaultPerAddress = 16;
  static constexpr std::chrono::minutes kDefaultWindow{60};

  explicit CertificateQuota(std::size_t perAddress = kDefaultPerAddress,
                            Clock::duration window = kDefaultWindow)
      : fPerAddress(perAddress), fWindow(window) {}

  // The quota of the data services.
  static CertificateQuota& shared();

  // True, and counted, when the peer may have one more certificate now.
  bool take(const std::string& peerAddress, Clock::time_point now = Clock::now());

  // The key of an address: an IPv6 address stands for its /64 network,
  // which one peer usually has whole.
  static std::string keyOf(const std::string& peerAddress);

private:
  void forgetOlderThan(Clock::time_point limit);

  const std::size_t fPerAddress;
  const Clock::duration fWindow;
  std::mutex fLock;
  std::map<std::string, std::deque<Clock::time_point>> fIssued;
};

}  // namespace TolmServer
