// The combined grid's drop-down chooser: one borderless pop-up per grid
// holding a list and a month calendar, one of them shown at a time. Its
// state is kept here (so the rules run without a window); with a window a
// Qt::Popup form shows it at the place the grid computed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Geometry.h"

class CombiGrid;
class QWidget;

class CombiGridChooser {
public:
  static constexpr int kMaxHeight = 154;
  static constexpr int kCalendarWidth = 191;
  static constexpr int kCalendarHeight = 154;
  static constexpr int kTitleHeight = 32;

  explicit CombiGridChooser(CombiGrid& grid);
  ~CombiGridChooser();
  CombiGridChooser(const CombiGridChooser&) = delete;
  CombiGridChooser& operator=(const CombiGridChooser&) = delete;

  // Clock reading of the last close (the form's Tag).
  std::int64_t fTag = INT64_MIN / 2;

  bool isOpen() const { return fOpen; }
  bool showsList() const { return fShowsList; }
  const std::vector<std::string>& entries() const { return fEntries; }
  int selected() const { return fSelected; }
  void setSelected(int index);
  double date() const { return fDate; }
  void setDate(double date);
  // The form's rectangle on the screen.
  Ui::Rect geometry() const { return fGeometry; }
  // Font height of the list's entries (the window library's sign rule).
  int listFontHeight() const { return -11; }

  void showList(std::vector<std::string> entries, int selected, const Ui::Rect& geometry);
  void showCalendar(double date, const Ui::Rect& geometry);
  void hide();

  // Input as the form receives it.
  void keyDown(int key);
  void listMouseDown(int index);
  void listMouseMove(int index) { setSelected(index); }
  // A double click on the calendar, y pixels below the form's top.
  void calendarDblClick(int y);
  // The form lost the activation.
  void deactivated();

private:
  class Popup;
  void syncPopup();

  CombiGrid& fGrid;
  bool fOpen = false;
  bool fShowsList = true;
  std::vector<std::string> fEntries;
  int fSelected = -1;
  double fDate = 0;
  Ui::Rect fGeometry;
  Popup* fPopup = nullptr;
  bool fSyncing = false;
};
