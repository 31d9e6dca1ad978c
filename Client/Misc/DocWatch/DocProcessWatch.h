// DocProcessWatch: opens a task document in the program the desktop
// associates with it and saves the edits back as a new revision.
//
// The copy lives in a private folder of its own. A worker thread waits on
// the started processes (pidfds) and a wake event with poll; it never
// touches the model or a QObject: every save-back, clean-up and close
// callback runs on the main thread through a queued call keyed by document
// id, and the worker waits for it. A program that ends at once (it handed
// the file to a running instance) or gives no process leaves the file
// watched instead: every change is saved back until finishEditing, the
// project's window closes (finishProject) or the session that opened it
// ends (endSession, at every log-out); nothing is stored after that. Such a
// document opened again goes to its program again, on the same copy. A
// declined check-out lets the document go at once, its changed copy kept.
// A check-in of a watched document first stores the copy's last save
// (storeBeforeCheckIn); what its program writes after that is not stored
// (the user is told, the copy kept) unless the document is checked out to
// the user again, and nothing asks to check it out again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DocLauncher;
class Project;
class TaskDocument;

class DocProcessWatch {
public:
  // Stores the file into the document (main thread); errors pass on.
  using SaveBack = std::function<void(TaskDocument& document, const std::string& path)>;

  struct Options {
    DocLauncher* launcher = nullptr;  // the desktop's launcher when null
    SaveBack saveBack;                // a new revision in a client transaction when empty
    std::string baseFolder;           // $XDG_RUNTIME_DIR, else the temporary folder, when empty
    std::int64_t quickEndMs = 2000;   // a program ending sooner handed the file on
  };

  DocProcessWatch();
  explicit DocProcessWatch(Options options);
  // Stops and joins the worker (bounded); copies still in use stay on disk.
  ~DocProcessWatch();
  DocProcessWatch(const DocProcessWatch&) = delete;
  DocProcessWatch& operator=(const DocProcessWatch&) = delete;

  // False (after telling the user why) when the document's program still
  // runs, the user declined to open a program file, or no program could
  // open it. A file-watched document's copy goes to its program again.
  bool openDocument(TaskDocument* document, std::function<void()> onClosed = {});
  bool isWatched(const TaskDocument* document) const;
  // With null: whether anything is watched.
  bool hasOpenDocuments(const Project* project) const;
  // "a","b" in document id order; empty when none.
  std::string openDocumentNames(const Project* project) const;
  struct OpenDocument {
    std::string name;
    // Checked in since it was opened: what its program writes now is not stored.
    bool checkedIn = false;
  };
  // The project's open documents in document id order.
  std::vector<OpenDocument> openDocuments(const Project* project) const;

  // The document is about to be checked in by the user who holds it: a
  // copy that changed since it was last stored is stored now (a program
  // that saved and is ending gives its last save to the check-in, not to
  // a store after it), read again until it holds still while stored.
  // Nothing for a document not watched; what the store throws passes on
  // and stops the check-in.
  void storeBeforeCheckIn(TaskDocument* document);

  // Watched as a file rather than through its program.
  bool isFileWatched(const TaskDocument* document) const;
  // The user finished editing a file-watched document: a last save-back,
  // then the copy goes and the close callback runs. False when not watched.
  bool finishEditing(const TaskDocument* document);
  // The project's window closes: finishEditing for its file-watched
  // documents; the others keep being watched without their close callbacks.
  void finishProject(const Project* project);

  // The session ends (a log-out, also the one before the program ends):
  // every file that changed since it was last stored is stored now, then
  // every document is let go. A program still running keeps its copy on
  // disk; what it changes later is not stored, and it is only reaped when
  // it ends. Errors are told to the user, the rest goes on.
  void endSession();

  // Worker passes that handled at least one ended process.
  std::uint64_t passesWithEndings() const;

  // Opening a document has a process-wide instance in the client.
  static DocProcessWatch* instance();
  static void setInstance(DocProcessWatch* watch);

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};
