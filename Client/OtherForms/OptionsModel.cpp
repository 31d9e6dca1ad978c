/*
 * Moves the option values between the live settings and a plain Fields record, with numbers held
 * as text the way an edit box shows them. load fills a record from the targets, and store checks
 * such a record and writes it back, so the two must stay mirror images: a flag read in one is
 * written in the other with the same bit and the same sense. Both take the Pages value and touch
 * the settings or network group only if it is included. Timers, change notice and commit are
 * reached through callbacks in Targets, and an unset one is skipped. The small text helpers build
 * messages and captions and keep no state.
 */
#include "OptionsModel.h"

#include <charconv>
#include <vector>

#include "AppOptions.h"
#include "DisplayOptions.h"
#include "ProfileOptions.h"

namespace OptionsModel {

namespace {

// Sets or clears one bit and leaves the others alone: flags 5 with bit 4 off gives 1. The cast is
// needed because ~ and | work on int.
std::uint8_t withBit(std::uint8_t flags, std::uint8_t bit, bool on) {
  return on ? std::uint8_t(flags | bit) : std::uint8_t(flags & ~bit);
}

std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

// Accepts spaces around the number but no other padding, and the whole remaining text must be
// digits with an optional sign. " +42 " gives 42, while "", "12x" and a value too large for 64
// bits give nullopt.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;
  // from_chars does not accept a leading plus, so it is stepped over here.
  if (i < end && text[i] == '+') ++i;
  std::int64_t value = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + end;
  if (first == last) return std::nullopt;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // ec reports no digits or overflow; ptr short of last means trailing characters, as in "12x".
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::string conversionError(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

std::string refreshMinutesError(const std::string& text) {
  return "'" + text + "' is not a valid refresh interval: views refresh every 1 minute or more.";
}

// Red is the lowest byte, then green, then blue, and the top byte is ignored: 0xFF8000 gives
// "RGB(0,128,255)".
std::string colourHint(std::uint32_t colour) {
  return "RGB(" + number(colour & 0xFF) + "," + number((colour >> 8) & 0xFF) + "," + number((colour >> 16) & 0xFF) +
         ")";
}

std::string fontCaption(const std::string& face, int points) { return face + ", " + number(points); }

// Fields of a group that is not loaded keep their defaults, so store must be given the same pages.
// t.app is used without a test and must be set.
Fields load(const Targets& t, const Pages& pages) {
  Fields f;
  f.integrityChecksDisabled = t.app->integrityChecksDisabled();
  if (pages.settings() && t.profile && t.display) {
    const ProfileOptions& p = *t.profile;
    const DisplayOptions& d = *t.display;
    f.showIcons = d.showIcons();
    f.showLineNumbers = d.showLineNumbers();
    f.useHeaderColour = d.useHeaderColour();
    f.taskColourFromState = p.viewFlags() & ProfileOptions::kTaskColourFromState;
    f.markReadSeconds = number(d.markReadSeconds());
    // The profile keeps milliseconds while the field holds seconds; store converts back with
    // goOfflineMsFromSeconds.
    f.goOfflineSeconds = number(ProfileOptions::goOfflineSecondsShown(p.goOfflineMs()));
    f.goOfflineWhenIdle = p.connectFlags() & ProfileOptions::kGoOfflineWhenIdle;
    f.askBeforeConnect = p.connectFlags() & ProfileOptions::kAskBeforeConnecting;
    f.autoRefreshViews = p.connectFlags() & ProfileOptions::kPeriodicRefresh;
    f.refreshMinutes = number(p.refreshMinutes());
    const std::uint8_t b = p.behaviourFlags();
    f.refreshProjectOnOpen = b & ProfileOptions::kRefreshProjectOnOpen;
    f.refreshOrgStructure = b & ProfileOptions::kRefreshOrgStructure;
    f.refreshTodoOnOpen = b & ProfileOptions::kRefreshTodoOnOpen;
    // The stored bit means "no warning", so it is inverted here and again in store.
    f.outOfProjectWarning = !(b & ProfileOptions::kNoOutOfProjectWarning);
    f.propertiesOnNewTask = b & ProfileOptions::kTaskPropertiesOnAdd;
    f.showCheckInDialog = b & ProfileOptions::kShowCheckinDialog;
    f.showCheckOutDialog = b & ProfileOptions::kShowCheckoutDialog;
    f.recursiveCheckInOut = b & ProfileOptions::kRecursiveCheckinCheckout;
    f.reloadWorkspace = p.desktopFlags() & ProfileOptions::kSaveWorkspace;
    f.refreshOnReportRun = p.desktopFlags() & ProfileOptions::kRefreshBeforeReport;
    f.showStateChangeDialog = p.stateFlags() & ProfileOptions::kShowStateChangeDialog;
    f.recursiveStateChange = p.stateFlags() & ProfileOptions::kRecursiveStateChange;
    f.projectCloseDialog = p.viewFlags() & ProfileOptions::kShowProjectCloseDialog;
  }
  if (pages.network) {
    const NetworkOptions& n = *t.app->networkOptions();
    f.tcpHost = n.tcpHost();
    f.tcpPort = number(n.tcpPort());
    f.netBiosServer = n.netBiosName();
    f.httpHost = n.httpHost();
    f.httpPort = number(n.httpPort());
    f.proxyHost = n.proxyHost();
    f.proxyPort = number(n.proxyPort());
    f.useProxy = n.useProxy();
    f.connectionType = n.storedConnectionType();
  }
  return f;
}

// Returns nullopt once everything is written, or the message to show when a number is refused.
std::optional<std::string> store(const Fields& f, const Targets& t, const Pages& pages) {
  // Every number is read before anything is written, so a refused field
  // leaves all settings as they were.
  struct Read {
    // Points into f, so the error message can quote the text exactly as typed.
    const std::string* text;
    // Stays 0 for a number whose page is not included, which is why the one-minute check below
    // also asks for pages.settings().
    std::int64_t value = 0;
  };
  Read offline{&f.goOfflineSeconds}, minutes{&f.refreshMinutes}, markRead{&f.markReadSeconds};
  Read tcp{&f.tcpPort}, http{&f.httpPort}, proxy{&f.proxyPort};
  std::vector<Read*> reads;
  if (pages.settings()) reads.insert(reads.end(), {&offline, &minutes, &markRead});
  if (pages.network) reads.insert(reads.end(), {&tcp, &http, &proxy});
  // The first bad number in list order decides the message.
  for (Read* r : reads) {
    const auto value = parseInteger(*r->text);
    if (!value) return conversionError(*r->text);
    r->value = *value;
  }
  // A refresh interval below a minute has no meaning: refused, not
  // silently turned into one minute.
  if (pages.settings() && minutes.value < 1) return refreshMinutesError(*minutes.text);

  // Independent of the pages; the callback runs only when the value really differs.
  if (f.integrityChecksDisabled != t.app->integrityChecksDisabled() && t.setIntegrityChecksDisabled)
    t.setIntegrityChecksDisabled(f.integrityChecksDisabled);
  if (pages.settings() && t.optionsChanged) t.optionsChanged();

  if (pages.settings() && t.profile && t.display) {
    ProfileOptions& p = *t.profile;
    DisplayOptions& d = *t.display;
    // Runs the writes inside the caller's profileChange wrapper if there is one, otherwise
    // directly.
    const auto change = [&](const std::function<void()>& body) {
      if (t.profileChange) t.profileChange(body);
      else body();
    };
    // Filled inside the change body and read by the timer calls after it, so profileChange must
    // run the body before it returns; otherwise the timers would get 0.
    std::uint32_t offlineMs = 0, refreshMs = 0;
    change([&] {
      offlineMs = ProfileOptions::goOfflineMsFromSeconds(offline.value);
      p.setGoOfflineMs(offlineMs);
      // Each flag byte is read, altered bit by bit and written back, so bits this dialog does not
      // handle survive.
      std::uint8_t c = p.connectFlags();
      c = withBit(c, ProfileOptions::kGoOfflineWhenIdle, f.goOfflineWhenIdle);
      c = withBit(c, ProfileOptions::kAskBeforeConnecting, f.askBeforeConnect);
      c = withBit(c, ProfileOptions::kPeriodicRefresh, f.autoRefreshViews);
      p.setConnectFlags(c);
      std::uint8_t b = p.behaviourFlags();
      b = withBit(b, ProfileOptions::kRefreshProjectOnOpen, f.refreshProjectOnOpen);
      b = withBit(b, ProfileOptions::kRefreshOrgStructure, f.refreshOrgStructure);
      b = withBit(b, ProfileOptions::kRefreshTodoOnOpen, f.refreshTodoOnOpen);
      b = withBit(b, ProfileOptions::kNoOutOfProjectWarning, !f.outOfProjectWarning);
      b = withBit(b, ProfileOptions::kTaskPropertiesOnAdd, f.propertiesOnNewTask);
      b = withBit(b, ProfileOptions::kShowCheckinDialog, f.showCheckInDialog);
      b = withBit(b, ProfileOptions::kShowCheckoutDialog, f.showCheckOutDialog);
      b = withBit(b, ProfileOptions::kRecursiveCheckinCheckout, f.recursiveCheckInOut);
      p.setBehaviourFlags(b);
      std::uint8_t w = p.desktopFlags();
      w = withBit(w, ProfileOptions::kSaveWorkspace, f.reloadWorkspace);
      w = withBit(w, ProfileOptions::kRefreshBeforeReport, f.refreshOnReportRun);
      p.setDesktopFlags(w);
      // Single bits: bit 2 of the view flags belongs to the desktop restore.
      std::uint8_t v = p.viewFlags();
      v = withBit(v, ProfileOptions::kTaskColourFromState, f.taskColourFromState);
      v = withBit(v, ProfileOptions::kShowProjectCloseDialog, f.projectCloseDialog);
      p.setViewFlags(v);
      const std::int32_t refresh = ProfileOptions::refreshMinutesFromInput(minutes.value);
      p.setRefreshMinutes(refresh);
      // Minutes to milliseconds for the timer: 5 becomes 300000. It uses the converted value, so
      // the timer matches what the profile was given.
      refreshMs = std::uint32_t(refresh) * 60000u;
      std::uint8_t s = p.stateFlags();
      s = withBit(s, ProfileOptions::kShowStateChangeDialog, f.showStateChangeDialog);
      s = withBit(s, ProfileOptions::kRecursiveStateChange, f.recursiveStateChange);
      p.setStateFlags(s);
      d.setMarkReadSeconds(DisplayOptions::markReadSecondsFromInput(markRead.value));
    });
    // The timers get their interval even when the switch is off; the second argument carries the
    // on or off state.
    if (t.onlineTimer) t.onlineTimer(offlineMs, f.goOfflineWhenIdle);
    if (t.refreshTimer) t.refreshTimer(refreshMs, f.autoRefreshViews);
  }

  if (pages.network) {
    NetworkOptions& n = *t.app->networkOptions();
    n.setTcpHost(f.tcpHost);
    n.setTcpPort(std::uint16_t(tcp.value));
    n.setNetBiosName(f.netBiosServer);
    n.setHttpHost(f.httpHost);
    n.setHttpPort(std::uint16_t(http.value));
    n.setProxyHost(f.proxyHost);
    n.setProxyPort(std::uint16_t(proxy.value));
    n.setUseProxy(f.useProxy);
    n.setConnectionType(NetworkOptions::ConnectionType(f.connectionType));
  }
  // Comes last so that the commit covers both groups; a refused number has returned long before
  // this.
  if (t.commitOptions) t.commitOptions();
  return std::nullopt;
}

}  // namespace OptionsModel
