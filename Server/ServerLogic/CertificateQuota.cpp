/*
 * Counts certificates in a sliding window, with one list of issue times per address and account,
 * all under one lock. Taking a ticket first drops the expired times of every key, then adds the
 * current time if there is room. Handing the ticket back removes that time again.
 */
#include "CertificateQuota.h"

#include <algorithm>
#include <iterator>

#include "Services.h"

namespace TolmServer {

CertificateQuota& CertificateQuota::shared() {
  static CertificateQuota quota;
  return quota;
}

std::string CertificateQuota::keyOf(const std::string& peerAddress) { return peerAddressKey(peerAddress); }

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
  // Tickets with equal key and time are interchangeable, so erasing one match uncounts exactly one
  // certificate. A ticket that has already expired finds nothing to erase.
  const auto at = std::find(issued.begin(), issued.end(), ticket.at);
  if (at != issued.end()) issued.erase(at);
  if (issued.empty()) fIssued.erase(found);
}

// The caller holds fLock. A time exactly one window old no longer counts.
void CertificateQuota::forgetOlderThan(Clock::time_point limit) {
  for (auto it = fIssued.begin(); it != fIssued.end();) {
    std::deque<Clock::time_point>& issued = it->second;
    while (!issued.empty() && issued.front() <= limit) issued.pop_front();
    it = issued.empty() ? fIssued.erase(it) : std::next(it);
  }
}

}  // namespace TolmServer
