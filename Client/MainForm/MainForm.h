// The client's main window: an MDI frame with its menus, its action list,
// the tool bar and the status bar. The program sets what the first start
// after the first show does (init) and what closing does.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "Ui/MdiFrame.h"
#include "Ui/Timer.h"

class QLabel;
class QCloseEvent;
class QShowEvent;

namespace Ui {
class Action;
class TMainMenu;
class TMenuItem;
class TPanel;
class TStatusBar;
class TToolBar;
class TToolButton;
}  // namespace Ui

class TMainForm final : public Ui::MdiFrame {
public:
  TMainForm();
  ~TMainForm() override;

  // Runs initProgram; when it fails and closeOnFailure is set, the window
  // closes and so ends the program.
  void init(bool closeOnFailure);
  // The start after a log-in; false when nobody logged in.
  std::function<bool()> OnInitProgram;
  // The log-out and the closing of the views when the window closes.
  std::function<void()> OnFormClose;
  // The about box.
  std::function<void()> OnAbout;

  Ui::Action* action(std::string_view name) const;
  Ui::TMenuItem* menuItem(std::string_view name) const;
  void setStatusText(int panel, const QString& text);
  void setProgressText(const QString& text);

  // Components, by their names.
  Ui::TMainMenu* MainMenu1 = nullptr;
  Ui::TPanel* ToolbarPanel = nullptr;
  Ui::TToolBar* ToolBar = nullptr;
  Ui::TPanel* ChildToolbarPanel = nullptr;
  Ui::TStatusBar* StatusBar = nullptr;
  QLabel* progressText = nullptr;
  Ui::Timer OnLineTimer;
  Ui::Timer RefreshTimer;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  Ui::TMenuItem* addItem(Ui::TMenuItem* menu, std::string_view name, std::string_view actionName);
  Ui::TMenuItem* addSeparator(Ui::TMenuItem* menu, bool visible = true);

  std::map<std::string, Ui::Action*, std::less<>> fActions;
  std::map<std::string, Ui::TMenuItem*, std::less<>> fItems;
  bool fFirstShow = true;
  bool fClosing = false;
};

extern QPointer<TMainForm> MainForm;
