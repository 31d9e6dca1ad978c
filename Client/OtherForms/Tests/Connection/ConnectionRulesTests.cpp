// The rules without a window: the mail link, the holder's address, the
// password checks, the first connection's retry loop and the options'
// fields against the stored values.
#include "ConnectionFixture.h"
#include "ConnectionNotices.h"
#include "FirstConnection.h"
#include "_SyncAbort.h"
#include "SynchroLogic.h"

namespace ConnectionTest {
namespace {

using namespace ConnectionNotices;

// Blanks and percent signs are encoded, "%" as "%25". An address with "?", "&" or a line break is
// refused whole and gives an empty link, since those characters could add parameters or headers to
// the mail.
TEST(MailLink, EncodesPlainAddressesAndRefusesParameters) {
  const struct {
    const char* address;
    const char* link;
  } rows[] = {
      {"admin@example.org", "mailto:admin@example.org"},
      {"J Doe@example.org", "mailto:J%20Doe@example.org"},
      {"a%b@x", "mailto:a%25b@x"},
      {"", ""},
      {"bob?attach=/etc/passwd", ""},
      {"a@x&cc=b@y", ""},
      {"a@x\r\nBcc: c", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(mailLink(row.address), row.link) << row.address;
}

class Notices : public ConnectionFixture {};

// An unknown login and a null root both give an empty address, which mailLink() in turn maps to no
// link.
TEST_F(Notices, HolderAddressComesFromTheAccountOfThatLogin) {
  EXPECT_EQ(holderAddress(root, "Admin"), "admin@example.org");
  EXPECT_EQ(holderAddress(root, "nobody"), "");
  EXPECT_EQ(holderAddress(nullptr, "Admin"), "");
}

// The old password is checked before the two new ones are compared: in the row "wrong", "a", "b"
// both checks would fail, and WrongOld is the result. The comparison of the new ones heeds the
// case too, so "new" and "New" are a mismatch.
TEST_F(Notices, PasswordChecksRunInTheirOrder) {
  const struct {
    const char *oldPassword, *newPassword, *again;
    PasswordCheck expected;
  } rows[] = {
      {"secret", "new", "new", PasswordCheck::Ok},
      {"Secret", "new", "new", PasswordCheck::WrongOld},  // the letter case counts
      {"", "new", "new", PasswordCheck::WrongOld},
      {"wrong", "a", "b", PasswordCheck::WrongOld},        // the old password first
      {"secret", "new", "New", PasswordCheck::Mismatch},
      {"secret", "", "", PasswordCheck::Ok},               // an empty new password is allowed
  };
  for (const auto& row : rows)
    EXPECT_EQ(checkPasswordChange(admin, row.oldPassword, row.newPassword, row.again), row.expected) << row.oldPassword;
  // Without an account the result is NoAccount, whatever the passwords are.
  EXPECT_EQ(checkPasswordChange(nullptr, "secret", "a", "a"), PasswordCheck::NoAccount);
  EXPECT_EQ(messageOf(PasswordCheck::WrongOld), 14);
  EXPECT_EQ(messageOf(PasswordCheck::Mismatch), 7);
  EXPECT_EQ(messageOf(PasswordCheck::NoAccount), 63);
}

// ---- first connection ----

struct FirstRun {
  std::vector<bool> answers;  // the dialog's answers, in order
  // One function per expected attempt: returning means connected, throwing means failed.
  std::vector<std::function<void()>> attempts;
  std::vector<std::string> log;
  int shown = 0;
  int tried = 0;

  bool run() {
    FirstConnection::Steps steps;
    // Once the answers are used up this returns false like a Cancel, so a loop that asks too often
    // ends here instead of reading past the list. Such an extra question is not counted in
    // `shown`.
    steps.showDialog = [this] { return shown < int(answers.size()) && answers[shown++]; };
    // `tried` goes up before the function is called, so an attempt that throws is counted too.
    // at() throws when there are more attempts than the test planned.
    steps.attempt = [this] { attempts.at(tried++)(); };
    steps.log = [this](const std::string& line) { log.push_back(line); };
    return FirstConnection::run(steps);
  }
};

// Cancel at the first question: false comes back, no attempt is made, and the cancel is the last
// line in the log.
TEST_F(Notices, FirstConnectionCancelReturnsFalseWithoutAnAttempt) {
  FirstRun r{{false}, {}, {}};
  EXPECT_FALSE(r.run());
  EXPECT_EQ(r.tried, 0);
  EXPECT_EQ(r.log.back(), "User canceled first time connecting.");
}

// Three attempts fail in three different ways and the fourth succeeds, so the dialog is shown four
// times and run() returns true. After a failure the dialog comes first again, not another attempt
// on its own.
TEST_F(Notices, FirstConnectionAsksAgainAfterEveryFailure) {
  FirstRun r{{true, true, true, true},
             {[] { throw AppLogic::SynchroLogic::WorkingOffline(); }, [] { throw UserAbort(); },
              [] { throw AppLogic::SynchroLogic::Error(99, "User already logged in from other client"); }, [] {}},
             {}};
  EXPECT_TRUE(r.run());
  EXPECT_EQ(r.shown, 4);
  EXPECT_EQ(r.tried, 4);
  // Only the error of the system is shown; the user's aborts are silent.
  EXPECT_EQ(frame.texts, std::vector<std::string>{"User already logged in from other client"});
  // Three failures, but one line of this text: a silent abort must not be logged as an error.
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "Error while first time connecting."), 1);
}

// The failed attempt leads to a second question, and the Cancel there decides the result.
TEST_F(Notices, FirstConnectionFailureThenCancelEndsFalse) {
  FirstRun r{{true, false}, {[] { throw UserAbort(); }}, {}};
  EXPECT_FALSE(r.run());
  EXPECT_EQ(r.shown, 2);
}

// ---- options ----

class Options : public ConnectionFixture {};

// The empty braces stand for the default pages, so the fields of all the pages checked here are
// filled. Values the test does not set, such as the port 2000, are the stored defaults.
TEST_F(Options, LoadShowsTheStoredValues) {
  ProfileOptions* p = root->profileOptions();
  // 750 / 1000 is 0 in whole seconds, and load() raises that to 1. An idle time of 0 would be
  // turned into a minute when stored again.
  p->setGoOfflineMs(750);
  p->setRefreshMinutes(7);
  // Two bits are set and no others, which is why refreshProjectOnOpen is expected to be false.
  p->setBehaviourFlags(ProfileOptions::kNoOutOfProjectWarning | ProfileOptions::kShowCheckinDialog);
  const OptionsModel::Fields f = OptionsModel::load(targets(), {});
  EXPECT_EQ(f.goOfflineSeconds, "1");  // below a second shows 1
  EXPECT_EQ(f.refreshMinutes, "7");
  EXPECT_FALSE(f.outOfProjectWarning);  // stored inverted
  EXPECT_TRUE(f.showCheckInDialog);
  EXPECT_FALSE(f.refreshProjectOnOpen);
  EXPECT_EQ(f.tcpPort, "2000");
  EXPECT_EQ(f.connectionType, 1);
  EXPECT_EQ(f.markReadSeconds, "5");
}

// Each row types three numbers and gives what must be stored. Off-line time: 0 becomes a minute,
// and the upper limit is 32000 seconds. Refresh: at most 500 minutes. Mark-read: 0 stays 0, a
// negative number becomes 1, and the upper limit is 65000, which still fits the 16-bit field.
TEST_F(Options, NumbersAreClampedAsStored) {
  const struct {
    const char *offline, *minutes, *markRead;
    std::uint32_t offlineMs;
    std::int32_t storedMinutes;
    std::uint16_t storedMarkRead;
  } rows[] = {
      {"0", "1", "0", 60000, 1, 0},
      {"40000", "2", "-5", 32000000, 2, 1},
      {"4294968", "750", "70000", 32000000, 500, 65000},  // not cut to 32 bits first
      {"60", "5", "5", 60000, 5, 5},
  };
  for (const auto& row : rows) {
    OptionsModel::Fields f = OptionsModel::load(targets(), {});
    f.goOfflineSeconds = row.offline;
    f.refreshMinutes = row.minutes;
    f.markReadSeconds = row.markRead;
    // Both switches are on, so that the timers are set from the numbers under test.
    f.goOfflineWhenIdle = true;
    f.autoRefreshViews = true;
    // nullopt means stored; otherwise store() returns the text to show.
    ASSERT_EQ(OptionsModel::store(f, targets(), {}), std::nullopt);
    EXPECT_EQ(root->profileOptions()->goOfflineMs(), row.offlineMs) << row.offline;
    EXPECT_EQ(root->profileOptions()->refreshMinutes(), row.storedMinutes) << row.minutes;
    EXPECT_EQ(root->displayOptions()->markReadSeconds(), row.storedMarkRead) << row.markRead;
    // The timers must get the limited value and not the typed one: 750 minutes give 500 * 60000 =
    // 30000000 ms.
    EXPECT_EQ(online.back().ms, row.offlineMs);
    EXPECT_EQ(refresh.back().ms, std::uint32_t(row.storedMinutes) * 60000u);
    // A second load shows the limited value: after typing 40000 the field reads 32000.
    EXPECT_EQ(OptionsModel::load(targets(), {}).goOfflineSeconds, std::to_string(row.offlineMs / 1000));
  }
}

// store() may change only the bits that have a box. kDesktopRestoring is set beforehand and has to
// survive in the same flag word in which kTaskColourFromState is switched on.
TEST_F(Options, BoxesMapToTheirBitsAndKeepTheOthers) {
  ProfileOptions* p = root->profileOptions();
  inBlock([&] { p->setViewFlags(ProfileOptions::kDesktopRestoring); });
  OptionsModel::Fields f = OptionsModel::load(targets(), {});
  f.outOfProjectWarning = false;
  f.taskColourFromState = true;
  f.recursiveStateChange = true;
  f.askBeforeConnect = true;
  f.refreshOnReportRun = true;
  ASSERT_EQ(OptionsModel::store(f, targets(), {}), std::nullopt);
  EXPECT_TRUE(p->behaviourFlags() & ProfileOptions::kNoOutOfProjectWarning);
  // Compared with the whole constant, so the check would also notice one lost bit of several.
  EXPECT_EQ(p->viewFlags() & ProfileOptions::kDesktopRestoring, ProfileOptions::kDesktopRestoring);
  EXPECT_TRUE(p->viewFlags() & ProfileOptions::kTaskColourFromState);
  EXPECT_TRUE(p->stateFlags() & ProfileOptions::kRecursiveStateChange);
  EXPECT_TRUE(p->connectFlags() & ProfileOptions::kAskBeforeConnecting);
  EXPECT_TRUE(p->desktopFlags() & ProfileOptions::kRefreshBeforeReport);
  EXPECT_EQ(commits, 1);
}

// The other two fields are changed to valid values, so a store() that wrote as it went along would
// leave traces of them. All numbers have to be parsed before the first write; flags, milliseconds,
// commits and timer prove it.
TEST_F(Options, ABadNumberWritesNothing) {
  ProfileOptions* p = root->profileOptions();
  const std::uint8_t behaviour = p->behaviourFlags();
  for (const char* bad : {"", "12a", "1.5", "x"}) {
    OptionsModel::Fields f = OptionsModel::load(targets(), {});
    f.refreshProjectOnOpen = !f.refreshProjectOnOpen;
    f.goOfflineSeconds = "30";
    f.markReadSeconds = bad;
    EXPECT_EQ(OptionsModel::store(f, targets(), {}), "'" + std::string(bad) + "' is not a valid integer value");
  }
  EXPECT_EQ(p->behaviourFlags(), behaviour);
  EXPECT_EQ(p->goOfflineMs(), 60000u);
  EXPECT_EQ(commits, 0);
  EXPECT_TRUE(online.empty());
}

// These texts are valid integers, unlike those of the test above, but too small. The interval is
// refused and not raised to 1, and the message quotes the text as typed, outer blanks included.
TEST_F(Options, ARefreshIntervalBelowAMinuteIsRefusedAndWritesNothing) {
  ProfileOptions* p = root->profileOptions();
  const std::int32_t minutes = p->refreshMinutes();
  for (const char* bad : {"0", "-5", " -3 "}) {
    OptionsModel::Fields f = OptionsModel::load(targets(), {});
    f.autoRefreshViews = true;
    f.refreshMinutes = bad;
    EXPECT_EQ(OptionsModel::store(f, targets(), {}),
              "'" + std::string(bad) + "' is not a valid refresh interval: views refresh every 1 minute or more.");
  }
  EXPECT_EQ(p->refreshMinutes(), minutes);
  EXPECT_EQ(commits, 0);
  EXPECT_TRUE(refresh.empty());
}

// With the other pages switched off, their fields are neither parsed nor written, and no timer is
// set. The integrity setting and the network values are still stored, followed by one commit.
TEST_F(Options, NetworkOnlyTouchesNoPreferenceAndNoTimer) {
  OptionsModel::Pages network;
  network.display = network.dialogs = network.preferences = false;
  OptionsModel::Fields f = OptionsModel::load(targets(), network);
  f.integrityChecksDisabled = true;
  // Not a number on purpose: if store() parsed this field it would return an error text instead of
  // nullopt.
  f.goOfflineSeconds = "not read";
  const std::uint32_t before = root->profileOptions()->goOfflineMs();
  ASSERT_EQ(OptionsModel::store(f, targets(), network), std::nullopt);
  EXPECT_TRUE(options->integrityChecksDisabled());
  EXPECT_EQ(root->profileOptions()->goOfflineMs(), before);
  EXPECT_TRUE(online.empty());
  EXPECT_TRUE(refresh.empty());
  EXPECT_EQ(options->networkOptions()->tcpPort(), 2000);  // written back unchanged
  EXPECT_EQ(commits, 1);
}

// In a colour the lowest byte is red and the top byte is ignored: 0x00FF8001 splits into 01, 80
// and FF, which is 1, 128, 255. parseInteger() accepts a sign and outer blanks, and gives nullopt
// for an empty text or a number too large to hold.
TEST(OptionTexts, HintsCaptionsAndNumbers) {
  EXPECT_EQ(OptionsModel::colourHint(0x80000005), "RGB(5,0,0)");  // a system colour as it is
  EXPECT_EQ(OptionsModel::colourHint(0x00FF8001), "RGB(1,128,255)");
  EXPECT_EQ(OptionsModel::fontCaption("Sans Serif", 8), "Sans Serif, 8");
  EXPECT_EQ(OptionsModel::parseInteger(" 42 "), 42);
  EXPECT_EQ(OptionsModel::parseInteger("-3"), -3);
  EXPECT_EQ(OptionsModel::parseInteger("+7"), 7);
  EXPECT_EQ(OptionsModel::parseInteger(""), std::nullopt);
  EXPECT_EQ(OptionsModel::parseInteger("99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace ConnectionTest
