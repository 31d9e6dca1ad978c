// The document window's own host: shows the content in the window, text in
// an editor, anything else as a read-only notice (its bytes kept as they
// were), and writes the shown content back when asked.
#pragma once

#include <QByteArray>
#include <QWidget>

#include "EmbeddedDocHost.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TextDocHost final : public QWidget, public EmbeddedDocHost {
public:
  explicit TextDocHost(QWidget* parent, bool readOnly);

  void loadFromStorageFile(const std::string& path) override;
  void createFromFile(const std::string& path) override;
  void activatePrimaryVerb() override;
  void saveToStorageFile(const std::string& path) override;
  void closeWithoutSaving() override;
  bool hasObject() const override { return fLoaded; }
  // Only text can be changed here.
  bool isModified() const override;

  QPlainTextEdit* editor() const { return fEditor; }
  // Whether the content is shown as text (else only the notice).
  bool showsText() const { return fText; }
  // Offered with the notice: opens the content in the program the desktop
  // associates with it.
  QPushButton* OpenOutsideBtn;

private:
  void load(const std::string& path);

  QPlainTextEdit* fEditor;
  QLabel* fNotice;
  QByteArray fBytes;
  QString fShownText;  // the editor's text right after loading
  bool fText = false;
  bool fLoaded = false;
  bool fReadOnly;
};
