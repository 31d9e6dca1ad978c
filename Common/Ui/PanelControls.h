// Containers and decoration: panel, bevel, image, page control with tab sheets.
#pragma once

#include <functional>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <string_view>

namespace Ui {

// A raised area that may show a caption, centred unless aligned otherwise.
class TPanel : public QFrame {
public:
  TPanel(QWidget* parent, std::string_view name, const char* className = "TPanel");
  QString caption() const { return fCaption; }
  void setCaption(const QString& c);
  void setAlignment(Qt::Alignment a);
  std::function<void()> OnDblClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QString fCaption;
  Qt::Alignment fAlignment = Qt::AlignCenter;
};

class TBevel : public QFrame {
public:
  enum Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };
  TBevel(QWidget* parent, std::string_view name, const char* className = "TBevel");
  void setShape(Shape s);
};

// A picture; transparent pictures take the colour of their top-left pixel as
// the see-through colour.
class TImage : public QLabel {
public:
  TImage(QWidget* parent, std::string_view name, const char* className = "TImage");
  void setPicture(const QImage& image);
  const QImage& picture() const { return fPicture; }
  bool transparent() const { return fTransparent; }
  void setTransparent(bool on);
  // For screens of few colours: transparency off, and every pixel of the
  // top-left pixel's colour painted in the button face colour.
  void flattenBackground();

private:
  void refresh();
  QImage fPicture;
  bool fTransparent = false;
};

class TTabSheet;

class TPageControl : public QTabWidget {
public:
  TPageControl(QWidget* parent, std::string_view name, const char* className = "TPageControl");
  int pageCount() const { return count(); }
  TTabSheet* page(int i) const;
  TTabSheet* activePage() const;
  void setActivePage(TTabSheet* sheet);
};

// A page of a page control; its caption is the tab's text.
class TTabSheet : public QWidget {
public:
  TTabSheet(TPageControl* pageControl, std::string_view name, const char* className = "TTabSheet");
  TPageControl* pageControl() const { return fPageControl; }
  QString caption() const;
  void setCaption(const QString& c);
  // A hidden page keeps its place but shows no tab.
  void setTabVisible(bool on);
  bool tabVisible() const;
  int pageIndex() const;

private:
  TPageControl* fPageControl;
};

}  // namespace Ui
