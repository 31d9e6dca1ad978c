// The main window's rules, apart from its widgets: what a service row shows,
// which service actions are enabled, the texts of the history list, and the
// request sequences of the service actions and the list refreshes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ControlClient.h"

namespace Monitor {

// Row images of the lists.
enum RowImage : int {
  imgStarted = 0,
  imgStopped = 1,
  imgPaused = 2,
  imgStartGrey = 3,
  imgStopGrey = 4,
  imgPauseGrey = 5,
  imgNotListening = 8,
};

struct ServiceRow {
  std::string name;
  std::string port;
  std::string state;  // empty for a state without a text
  int image = imgStopped;
  bool listen = false;
};

struct HistoryRow {
  std::string time;
  std::string computer;
  std::string user;
  std::string activity;
  std::string duration;
};

struct ActivityGroup {
  std::string service;
  std::vector<std::string> activities;
};

// Enabled actions and pop-up images for the selected service row.
struct ServiceActionState {
  bool properties = false;
  bool start = false;
  bool stop = false;
  bool pause = false;
  bool resume = false;
  int startImage = imgStartGrey;
  int stopImage = imgStopGrey;
  int pauseImage = imgPauseGrey;
  friend bool operator==(const ServiceActionState&, const ServiceActionState&) = default;
};

// selectedImage: the image of the selected row, -1 without a selection.
ServiceActionState serviceActionState(int selectedImage);
ServiceRow serviceRow(const ServiceInfo& info);
// Whole seconds, half a second rounded up, and "s".
std::string durationText(std::uint32_t days, std::uint32_t ms);
// The platform's default date-time form; the date alone at midnight.
std::string historyTimeText(const WireDateTime& time);

// A typed port: digits only, at most 65535.
enum class PortCheck { Empty, NotANumber, OutOfRange, Good };
PortCheck checkPort(const std::string& text, std::uint16_t& port);

class MainWindowRules {
public:
  explicit MainWindowRules(ControlClient& client) : fClient(client) {}

  std::vector<ServiceRow> services();
  std::vector<std::string> users();
  std::vector<HistoryRow> history();
  // The activities of each service row that has any.
  std::vector<ActivityGroup> activities(const std::vector<std::string>& serviceNames);

  bool start(int row) { return fClient.startService(std::uint32_t(row)); }
  bool stop(int row) { return fClient.stopService(std::uint32_t(row)); }
  bool pause(int row) { return fClient.pauseService(std::uint32_t(row)); }
  // Resume, then start the same row.
  bool resume(int row);

  // The service properties dialog ended with OK: a running row is stopped
  // first; port and listen flag go out only when the dialog changed them,
  // and the service starts again once they are set. True when something was
  // sent, so the list should be refreshed.
  bool applyProperties(int row, int rowImage, bool changed, std::uint16_t port, bool listen);

private:
  ControlClient& fClient;
};

}  // namespace Monitor
