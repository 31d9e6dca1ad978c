// The content of printed pages, driven page by page by a reporter, and the
// source of each page's header and footer line.
#pragma once

#include <QRect>
#include <string>
#include <vector>

#include "DbPageProps.h"
#include "Ui/SamePixelImages.h"

class QPainter;
class Reporter;

class Printable {
public:
  explicit Printable(Reporter* owner) : fOwner(owner) {}
  virtual ~Printable() = default;

  virtual void setScale(double sx, double sy) {
    fScaleX = sx;
    fScaleY = sy;
  }
  virtual bool hasMorePages() = 0;
  // The current row block has parts left for further pages.
  virtual bool hasPendingPart() { return fPending; }
  // Content that no page has started yet remains.
  virtual bool hasMoreRows() { return fMoreRows; }
  virtual void continueRowBlock(QRect body) = 0;
  virtual void startRowBlock(QRect body) = 0;
  virtual void printPage(QPainter& painter) = 0;
  // For the progress figure only.
  virtual int estimatePages(QRect body) = 0;

protected:
  bool fPending = false;
  bool fMoreRows = true;
  double fScaleX = 1.0;
  double fScaleY = 1.0;
  Reporter* fOwner;
  // What the document's pages draw an image from: each picture once.
  Ui::SamePixelImages fImages;
};

// One page's header and footer (page 0: measuring before the first page).
class PageDecorSource {
public:
  virtual ~PageDecorSource() = default;
  virtual PrintStrValue header(int page) = 0;
  virtual PrintStrValue footer(int page) = 0;
};

// The header and footer records of stored page properties, with the title
// lines the caller set (not copied; null for none).
class PagePropertiesDecor final : public PageDecorSource {
public:
  explicit PagePropertiesDecor(const DBPageProperties& properties) : fProperties(properties) {}
  void setTitles(const std::vector<std::string>* titles) { fTitles = titles; }
  PrintStrValue header(int page) override;
  PrintStrValue footer(int page) override;

private:
  PrintStrValue build(const DBPageHeaderFooter* record, int page);
  const DBPageProperties& fProperties;
  const std::vector<std::string>* fTitles = nullptr;
};

// True when the text ends with CR LF.
bool endsWithCrLf(const std::string& text);
