// Client certificates issued before a log-in (requests 153 and 155), counted
// per peer address and account: each is a new object in the master
// database, and a stranger who connects again and again must not grow it
// without end. A team behind one office address shares that address, so
// each account has a quota of its own there (a web certificate, which names
// no account, counts as account 0), and a certificate its connection then
// logs in with, with that account's credentials, stops counting. A real
// client asks once per installation and then logs in, so the quota never
// meets it; what it bounds is certificates nobody logged in with.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace TolmServer {

class CertificateQuota {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kDefaultPerAddress = 16;
  static constexpr std::chrono::minutes kDefaultWindow{60};

  // One certificate counted: whose quota and when.
  struct Ticket {
    std::string key;
    Clock::time_point at;
  };

  explicit CertificateQuota(std::size_t perAddress = kDefaultPerAddress,
                            Clock::duration window = kDefaultWindow)
      : fPerAddress(perAddress), fWindow(window) {}

  // The quota of the data services.
  static CertificateQuota& shared();

  // A ticket, counted, when the peer may have one more certificate for the
  // account (0: a web certificate) now; none when its quota is used up.
  std::optional<Ticket> take(const std::string& peerAddress, std::uint32_t account,
                             Clock::time_point now = Clock::now());
  // The certificate no longer counts: its connection logged in as its
  // account, or it was never made.
  void giveBack(const Ticket& ticket);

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
