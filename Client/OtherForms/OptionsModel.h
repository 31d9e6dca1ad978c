// The options dialog's settings without a window: which stored value each
// control shows, how OK writes them back (numbers checked before anything
// is written), the clamps, and the texts of the colour and font panels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class AppOptions;
class DisplayOptions;
class ProfileOptions;

namespace OptionsModel {

// The pages shown; the dialog loads and stores by them.
struct Pages {
  bool display = true;
  bool dialogs = true;
  bool preferences = true;
  bool network = true;
  bool settings() const { return display || dialogs || preferences; }
};

// The controls' values (number fields as the edits hold them).
struct Fields {
  bool integrityChecksDisabled = false;  // DisableCheckIntegrCB
  // "Preferences"
  bool refreshProjectOnOpen = false;  // AutoRefreshProjOnOpen
  bool refreshOrgStructure = false;   // AutoRefreshOrgStruct
  bool refreshTodoOnOpen = false;     // AutoRefreshTodo
  bool reloadWorkspace = false;       // ReloadlastprojChB
  bool refreshOnReportRun = false;    // AutoRefreshReports
  bool autoRefreshViews = false;      // RefreshNminutesCB
  std::string refreshMinutes;         // RefreshMinEdit
  bool askBeforeConnect = false;      // CheckBox1
  bool goOfflineWhenIdle = false;     // GoOffline
  std::string goOfflineSeconds;       // OnLineEdit
  // " Display "
  bool taskColourFromState = false;  // ProgStateTaskBGColorChB
  bool showIcons = false;            // IcoChB (stored at once)
  bool showLineNumbers = false;      // ShowFixRowChB (stored at once)
  bool useHeaderColour = false;      // UseFixedColorChB (stored at once)
  std::string markReadSeconds;       // SingleTimeEdit
  // "Dialogs"
  bool outOfProjectWarning = false;    // WarningChB (the stored bit inverted)
  bool projectCloseDialog = false;     // ProjFormCloseChB
  bool showCheckInDialog = false;      // CheckInChB
  bool showCheckOutDialog = false;     // CheckOutChB
  bool recursiveCheckInOut = false;    // RecursivChB
  bool propertiesOnNewTask = false;    // SubNodeDialogCB
  bool showStateChangeDialog = false;  // ChangeProgStateDialogCB
  bool recursiveStateChange = false;   // RecChangeProgStateCB
  // "Network"
  int connectionType = 1;  // ConnectionTypeCB
  std::string netBiosServer, tcpHost, tcpPort, httpHost, httpPort, proxyHost, proxyPort;
  bool useProxy = false;
};

struct Targets {
  AppOptions* app = nullptr;
  ProfileOptions* profile = nullptr;  // needed while a settings page shows
  DisplayOptions* display = nullptr;
  // Runs a change of the profile's objects (a client transaction block).
  std::function<void(const std::function<void()>&)> profileChange;
  // Applies the integrity switch to the open profile database and commits
  // the option database.
  std::function<void(bool disabled)> setIntegrityChecksDisabled;
  std::function<void()> commitOptions;
  // OK with a settings page shown, once the numbers are read: the display
  // settings changed (the program's option-change broadcast).
  std::function<void()> optionsChanged;
  // The main window's two timers: interval in ms and whether it runs.
  std::function<void(std::uint32_t ms, bool on)> onlineTimer;
  std::function<void(std::uint32_t ms, bool on)> refreshTimer;
};

Fields load(const Targets& targets, const Pages& pages);

// OK: the numbers are read first; a text that is not a decimal integer
// gives the window library's conversion message and nothing is written.
// Otherwise the settings are written in the dialog's order and the option
// database is committed; nullopt then.
std::optional<std::string> store(const Fields& fields, const Targets& targets, const Pages& pages);

// A decimal integer as the window library reads it (optional blanks and
// sign, digits only); nullopt for anything else, the empty text included.
std::optional<std::int64_t> parseInteger(const std::string& text);
std::string conversionError(const std::string& text);

// "RGB(r,g,b)" from the low three bytes of the stored value.
std::string colourHint(std::uint32_t colour);
// "<face>, <points>".
std::string fontCaption(const std::string& face, int points);

}  // namespace OptionsModel
