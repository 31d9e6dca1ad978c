// A header control: a row of sections with a text and a width that the user
// resizes and clicks, standing alone (not over a list).
#pragma once

#include <QHeaderView>
#include <functional>
#include <string_view>

class QStandardItemModel;

namespace Ui {

class THeaderControl : public QHeaderView {
public:
  THeaderControl(QWidget* parent, std::string_view name, const char* className = "THeaderControl");

  void clearSections();
  int addSection(const QString& text, int width);
  int sectionCount() const;
  // The whole caption (the section shows it cut to its width).
  QString sectionText(int index) const;
  int sectionWidth(int index) const { return sectionSize(index); }
  // Sets a width by code; OnSectionResize is not raised.
  void setSectionWidth(int index, int width);
  int totalWidth() const;

  std::function<void(int index)> OnSectionClick;
  // The user resized a section.
  std::function<void(int index, int width)> OnSectionResize;

private:
  // The caption as it fits its section's width.
  void showCaption(int index);

  QStandardItemModel* fSections;
  bool fByCode = false;
};

}  // namespace Ui
