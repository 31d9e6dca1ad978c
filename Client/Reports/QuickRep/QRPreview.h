// The preview control: shows one recorded page at a time, scaled by the zoom
// (100 % is the sheet's real size on a 96 dpi screen), centred on grey, and
// zooms to fit the whole page or its width into the window.
#pragma once

#include <QImage>
#include <QPicture>
#include <QScrollArea>
#include <functional>
#include <string_view>
#include <vector>

// A recorded page drawn at the given scale (device pixels per recorded
// pixel), whatever the resolution of the painter's device.
void drawRecordedPage(QPainter& painter, const QPicture& page, double scale);

class TQRPreview final : public QScrollArea {
public:
  TQRPreview(QWidget* parent, std::string_view name);

  // The pages to show (null: none), their size in device pixels and the
  // resolution they were recorded at. The caller keeps the pages alive.
  void setPages(const std::vector<QPicture>* pages, QSize pagePixels, int dpi);
  bool hasPages() const { return pageCount() > 0; }
  int pageCount() const;
  // From 1; kept within 1 and the page count.
  int pageNumber() const { return fPageNumber; }
  void setPageNumber(int page);

  // Percent.
  int zoom() const { return fZoom; }
  void setZoom(int percent);
  void zoomToFit();
  void zoomToWidth();

  // The shown page on white at 96 dpi (the clipboard's picture).
  QImage pageImage() const;

  // The page or the zoom changed.
  std::function<void()> OnChange;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  class Sheet;
  enum class Fit { None, Page, Width };
  double scale() const;
  QSizeF pageAt96() const;
  void relayout();

  Sheet* fSheet;
  const std::vector<QPicture>* fPages = nullptr;
  QSize fPagePixels;
  int fDpi = 96;
  int fPageNumber = 1;
  int fZoom = 100;
  Fit fFit = Fit::None;
};
