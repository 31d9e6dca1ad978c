// The crash reporter: after a fault that nothing else handles it collects a
// report in the BUGRPT folder of the data folder (the system information,
// the log, the option database and, when small enough, the profile database
// with a listing of its blobs), asks the user what to do with it and, when
// asked to send it, packs it into one archive. There is no mail service
// here: the user is shown every file to send by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BugAgentDialogs;

// What the application object knows at the time of the fault.
struct CrashReportSources {
  // The option database's files without extension; empty without an
  // application object.
  std::string optionDatabase;
  // The open profile database's files without extension; empty when nobody
  // is logged in.
  std::string profileDatabase;
};

class BugAgent {
public:
  static constexpr std::uint64_t kProfileSizeLimit = 8388608;
  static constexpr int kSendIt = 6, kSendMyself = 7, kForgetIt = 2;

  using SourcesProvider = std::function<CrashReportSources()>;

  // reportFolder: the BUGRPT folder (created 0700 with its parents when a
  // report starts). The dialogs must outlive the agent.
  BugAgent(std::string reportFolder, BugAgentDialogs& dialogs, SourcesProvider sources = {});

  const std::string& reportFolder() const { return fFolder; }

  // Collects the report, shows the dialogs and acts on the answer; any
  // failure on the way shows the error box instead. Returns to the caller.
  void reportError(const std::string& logFile, const std::string& errorText);
  // The same with the files the application object named at the time of
  // the fault (a report made at the next start, before there is one).
  void reportError(const std::string& logFile, const std::string& errorText, const CrashReportSources& sources);

  // The steps, for the program and tests.
  // Writes system.nfo (and blobs.lst) and answers the report's files in order.
  // A file that cannot be read is left out with a log line.
  std::vector<std::string> collectReport(const std::string& logFile, const CrashReportSources& sources);
  // Builds bugrpt.vsa of the files (bare names) and hands it to the mail
  // service; false when it was not sent (always here: there is none).
  bool packAndSend(const std::string& address, const std::vector<std::string>& files);
  std::string archivePath() const;

  // The recursive listing of a blob folder: "0,<folder>/" for a folder,
  // followed at once by its contents, "<size>,<path>" for a file.
  static void listFiles(const std::string& folder, std::vector<std::string>& lines);
  // The file's length; 0 when it cannot be opened.
  static std::uint64_t fileSize(const std::string& path);

private:
  std::string fFolder;
  BugAgentDialogs& fDialogs;
  SourcesProvider fSources;
};

// The texts of the closing dialog.
extern const char* const kBugAgentRecoverText;
extern const char* const kBugAgentSentText;
