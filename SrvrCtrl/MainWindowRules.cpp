/*
 * Turns the server's answers into the texts and images the window shows, and the user's choices
 * into requests, without touching a widget. The list readers ask the client for a count and then
 * read that many records, so a count and its records must be taken together. A row's position
 * doubles as the service index in later requests, which is why the order of the rows must be kept.
 */
#include "MainWindowRules.h"

#include <QDateTime>
#include <QLocale>

#include "MonitorMessages.h"
#include "_datetime.h"

namespace Monitor {

namespace {

// 31 December 9999, the last day a date can show.
constexpr std::uint32_t kLastDay = 3652058;
constexpr std::uint32_t kMsPerDay = 86400000;

}  // namespace

// Image 0 (started) enables stop and pause, 1 (stopped) enables start, and 2 (paused) enables stop
// and resume. With -1 everything stays off and the images are grey.
ServiceActionState serviceActionState(int s) {
  ServiceActionState a;
  const bool selected = s != -1;
  a.properties = selected;
  a.start = selected && s != imgStarted && s != imgPaused;
  a.stop = selected && s != imgStopped;
  a.pause = selected && s != imgStopped && s != imgPaused;
  a.resume = selected && s == imgPaused;
  a.startImage = selected && s != imgStarted ? imgStarted : imgStartGrey;
  a.stopImage = selected && s != imgStopped ? imgStopped : imgStopGrey;
  a.pauseImage = selected && s != imgPaused ? imgPaused : imgPauseGrey;
  return a;
}

// Image and text are chosen separately: a stopped service that doesn't listen shows
// imgNotListening beside "Stopped". The text is found by adding the state to msgStarted, so state
// 2 gives message 10; the three state messages must stay consecutive and in this order.
ServiceRow serviceRow(const ServiceInfo& info) {
  ServiceRow row;
  row.name = info.name;
  row.port = std::to_string(info.port);
  row.listen = info.listen != 0;
  row.image = row.listen ? int(info.state) : imgNotListening;
  if (info.state <= 2) row.state = getMessage(msgStarted + int(info.state));
  return row;
}

std::string durationText(std::uint32_t days, std::uint32_t ms) {
  // One day and 1500 ms give 86400 + 2000 / 1000, or "86402s". The 64-bit sums matter: in 32 bits
  // the product would overflow from 49711 days on.
  const std::uint64_t seconds = std::uint64_t(days) * 86400 + (std::uint64_t(ms) + 500) / 1000;
  return std::to_string(seconds) + "s";
}

std::string historyTimeText(const WireDateTime& time) {
  // Values out of range give an empty text and never reach the signed casts below.
  if (time.day > kLastDay || time.ms >= kMsPerDay) return {};
  int year = 0, month = 0, day = 0;
  Vexil::DateTime::GDateTime::fromParts(std::int32_t(time.day), std::int32_t(time.ms)).decodeDate(year, month, day);
  const QDate date(year, month, day);
  const QLocale locale;
  if (time.ms == 0) return locale.toString(date, QLocale::ShortFormat).toStdString();
  const QDateTime when(date, QTime::fromMSecsSinceStartOfDay(int(time.ms)));
  return locale.toString(when, QLocale::ShortFormat).toStdString();
}

PortCheck checkPort(const std::string& text, std::uint16_t& port) {
  if (text.empty()) return PortCheck::Empty;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return PortCheck::NotANumber;
    value = value * 10 + std::uint32_t(c - '0');
    // Testing after each digit keeps value from overflowing, however long the text. It also means
    // "99999x" is OutOfRange, as the x is never reached. The caller's port is written only on
    // Good.
    if (value > 65535) return PortCheck::OutOfRange;
  }
  port = std::uint16_t(value);
  return PortCheck::Good;
}

// A failed read ends the list but keeps the rows already read.
std::vector<ServiceRow> MainWindowRules::services() {
  std::vector<ServiceRow> rows;
  const std::uint32_t n = fClient.getServiceCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    ServiceInfo info;
    if (!fClient.readServiceInfo(info)) break;
    rows.push_back(serviceRow(info));
  }
  return rows;
}

std::vector<std::string> MainWindowRules::users() {
  std::vector<std::string> names;
  const std::uint32_t n = fClient.getUserCount();
  for (std::uint32_t i = 0; i < n && fClient.isConnected(); ++i) names.push_back(fClient.readUserName());
  // readUserName() returns just the name, so a failure shows in the connection instead; a list cut
  // short is dropped whole.
  if (!fClient.isConnected()) names.clear();
  return names;
}

std::vector<HistoryRow> MainWindowRules::history() {
  std::vector<HistoryRow> rows;
  const std::uint32_t n = fClient.getHistoryCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    HistoryElement e;
    if (!fClient.readHistoryElement(e)) break;
    rows.push_back({historyTimeText(e.time), e.computer, e.user, e.activity, durationText(e.days, e.ms)});
  }
  return rows;
}

// The position in serviceNames is sent as the service index, so pass the names in the order
// services() gave them, with none left out.
std::vector<ActivityGroup> MainWindowRules::activities(const std::vector<std::string>& serviceNames) {
  std::vector<ActivityGroup> groups;
  for (std::size_t i = 0; i < serviceNames.size(); ++i) {
    const std::uint32_t n = fClient.getActivityCount(std::uint32_t(i));
    if (n == 0) continue;
    ActivityGroup group{serviceNames[i], {}};
    for (std::uint32_t k = 0; k < n && fClient.isConnected(); ++k) group.activities.push_back(fClient.readActivity());
    if (!fClient.isConnected()) return {};
    groups.push_back(std::move(group));
  }
  return groups;
}

bool MainWindowRules::resume(int row) { return fClient.resumeService(std::uint32_t(row)) && start(row); }

// A paused row counts as running and is stopped too. Once past that stop, a refused port or listen
// flag still returns true, because the row may already have changed. The result of start() isn't
// reported.
bool MainWindowRules::applyProperties(int row, int rowImage, bool changed, std::uint16_t port, bool listen) {
  const bool running = rowImage != imgStopped && rowImage != imgNotListening;
  if (running && !stop(row)) return false;
  // A stopped service shows as stopped even when nothing else changes.
  if (!changed) return running;
  if (!fClient.setServicePort(std::uint32_t(row), port)) return true;
  if (!fClient.setServiceListen(std::uint32_t(row), listen)) return true;
  start(row);
  return true;
}

}  // namespace Monitor
