#include "TextDocHost.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

TextDocHost::TextDocHost(QWidget* parent, bool readOnly) : QWidget(parent), fReadOnly(readOnly) {
  setObjectName(QStringLiteral("OleContainer"));
  fEditor = new QPlainTextEdit(this);
  fEditor->setReadOnly(readOnly);
  fEditor->setVisible(false);
  fNotice = new QLabel(this);
  fNotice->setAlignment(Qt::AlignCenter);
  fNotice->setWordWrap(true);
  fNotice->setVisible(false);
  OpenOutsideBtn = new QPushButton(QStringLiteral("Open in its application"), this);
  OpenOutsideBtn->setObjectName(QStringLiteral("OpenOutsideBtn"));
  OpenOutsideBtn->setVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fEditor, 1);
  layout->addWidget(fNotice, 1);
  layout->addWidget(OpenOutsideBtn, 0, Qt::AlignHCenter);
  layout->addStretch(0);
}

void TextDocHost::load(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw EmbeddedDocError{file.errorString().toStdString()};
  fBytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(fBytes);
  fText = !utf8.hasError() && !fBytes.contains('\0');
  fEditor->setVisible(fText);
  fNotice->setVisible(!fText);
  OpenOutsideBtn->setVisible(!fText && !fReadOnly);  // the program would write back
  if (fText) {
    fEditor->setPlainText(text);
    fShownText = fEditor->toPlainText();
  } else
    fNotice->setText(QStringLiteral("This document cannot be shown here (%1 bytes).").arg(fBytes.size()));
  fLoaded = true;
}

void TextDocHost::loadFromStorageFile(const std::string& path) { load(path); }

void TextDocHost::createFromFile(const std::string& path) { load(path); }

void TextDocHost::activatePrimaryVerb() {
  if (fText) fEditor->setFocus();
}

void TextDocHost::saveToStorageFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EmbeddedDocError{file.errorString().toStdString()};
  const QByteArray bytes = fText ? fEditor->toPlainText().toUtf8() : fBytes;
  if (file.write(bytes) != bytes.size()) throw EmbeddedDocError{file.errorString().toStdString()};
}

bool TextDocHost::isModified() const { return fLoaded && fText && fEditor->toPlainText() != fShownText; }

void TextDocHost::closeWithoutSaving() {
  fEditor->clear();
  fBytes.clear();
  fShownText.clear();
  fLoaded = false;
}
