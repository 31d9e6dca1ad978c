#include "CertificateQuota.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace TolmServer {

CertificateQuota& CertificateQuota::shared() {
  static CertificateQuota quota;
  return quota;
}

std::string CertificateQuota::keyOf(const std::string& peerAddress) {
  in6_addr v6{};
  if (::inet_pton(AF_INET6, peerAddress.c_str(), &v6) != 1 || IN6_IS_ADDR_V4MAPPED(&v6)) return peerAddress;
  std::memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

std::optional<CertificateQuota::Ticket> CertificateQuota::take(const std::string& peerAddress,
                                                               std::uint32_t account, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(fLock);
  forgetOlderThan(now - fWindow);
  Ticket ticket{keyOf(peerAddress) + " " + std::to_string(account), now};
  std::deque<Clock::time_point>& issued = fIssued[ticket.key];
  if (issued.size() >= fPerAddress) return std::nullopt;
  issued.push_back(now);
  return ticket;
}

void CertificateQuota::giveBack(const Ticket& ticket) {
  std::lock_guard<std::mutex> guard(fLock);
  const auto found = fIssued.find(ticket.key);
  if (found == fIssued.end()) return;
  std::deque<Clock::time_point>& issued = found->second;
  const auto at = std::find(issued.begin(), issued.end(), ticket.at);
  if (at != issued.end()) issued.erase(at);
  if (issued.empty()) fIssued.erase(found);
}

void CertificateQuota::forgetOlderThan(Clock::time_point limit) {
  for (auto it = fIssued.begin(); it != fIssued.end();) {
    std::deque<Clock::time_point>& issued = it->second;
    while (!issued.empty() && issued.front() <= limit) issued.pop_front();
    it = issued.empty() ? fIssued.erase(it) : std::next(it);
  }
}

}  // namespace TolmServer
