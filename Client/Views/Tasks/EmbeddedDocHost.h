// What the document window needs of the object it embeds: load the
// object's own storage file, make an object from a plain file, activate it,
// save it into a storage file and close it without letting it save. The
// window's host shows the content in the window (text in an editor); tests
// use a recording host.
#pragma once

#include <string>

class EmbeddedDocHost {
public:
  virtual ~EmbeddedDocHost();
  virtual void loadFromStorageFile(const std::string& path) = 0;
  // A file document: the file with its extension.
  virtual void createFromFile(const std::string& path) = 0;
  virtual void activatePrimaryVerb() = 0;
  virtual void saveToStorageFile(const std::string& path) = 0;
  virtual void closeWithoutSaving() = 0;
  virtual bool hasObject() const = 0;
  // Whether the user changed the object since it was loaded; a host that
  // cannot tell says yes.
  virtual bool isModified() const { return true; }
};

// Raised by a host when the object cannot be loaded or activated; its text
// follows message 67.
struct EmbeddedDocError {
  std::string text;
};
