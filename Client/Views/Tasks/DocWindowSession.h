// The document window without widgets: loading the content on the first
// paint, the close question and the save on close (the first save after a
// check-out adds the revision), over an EmbeddedDocHost. Copies of the
// content live in a private folder (mode 0700) of the session, removed with
// it; the stored extension names a file there only when it is a plain one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class EmbeddedDocHost;
class PrivateTempFolder;
class TaskDocument;

class DocWindowSession {
public:
  DocWindowSession(TaskDocument* document, bool readOnly, EmbeddedDocHost& host);
  ~DocWindowSession();

  const std::string& name() const { return fName; }
  bool readOnly() const { return fReadOnly; }
  bool saveOnClose() const { return fSaveOnClose; }
  TaskDocument* document() const { return fDocument; }
  // The private folder's path (empty before the first load).
  std::string folderPath() const;

  // The first paint: loads and activates once, also when that fails; a
  // document without content loads as an empty one. A load error shows
  // message 67 with the host's text and ends as a user cancel.
  void firstPaint();
  // The close question (Yes, No, Cancel); true when the window may close.
  // Yes stores only what this window changed: nothing when it changed
  // nothing, and a content stored from elsewhere since it was loaded (the
  // document's own program, another window) is replaced only after a
  // second question (Yes replaces, No keeps it, Cancel keeps the window).
  bool canClose();
  // In one client transaction block: saves when asked to, then closes the
  // object without letting it save.
  void onClose();

  // "content" + the extension when it is "." and 1 to 16 of [A-Za-z0-9_+-],
  // else "content".
  static std::string contentFileName(const std::string& extension);

private:
  PrivateTempFolder& folder();
  // The document's content as stored now (empty without content).
  std::string storedContent();

  TaskDocument* fDocument;
  std::string fName;
  bool fReadOnly;
  bool fFirstPaint = true;
  bool fSaveOnClose = false;
  std::string fLoadedContent;  // the stored content the window was loaded from
  EmbeddedDocHost& fHost;
  std::unique_ptr<PrivateTempFolder> fFolder;
};
