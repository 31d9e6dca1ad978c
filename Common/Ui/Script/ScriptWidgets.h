// What a UI script line does to the widgets: finding forms, controls, actions
// and menu items by name, and acting on them as a user would. The checks run
// at once; the effect comes back as a function that the driver runs from the
// event loop, since a click may open a modal dialog and not return for long.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QAction;
class QObject;
class QPoint;
class QSize;
class QWidget;

namespace Ui::Script {

using Effect = std::function<void()>;

// A form of that name, as a top-level window or an MDI child; the class-name
// spelling with a leading 'T' (LoginForm / TLoginForm) finds it as well.
// Visible forms are preferred; with visibleOnly hidden ones are not found.
QWidget* findForm(std::string_view name, bool visibleOnly);
bool formMatches(const QWidget* form, std::string_view name);
// A control (widget or action) by object name anywhere within the form.
QObject* findControl(QWidget* form, std::string_view name);
// "TEdit Edit1" for messages.
std::string describeControl(const QObject* control);

// Each answers what is wrong, or "" with the effect filled in.
std::string setText(QObject* control, const QString& text, Effect& effect);
std::string setChecked(QObject* control, bool checked, Effect& effect);
std::string selectItem(QObject* control, const QString& item, Effect& effect);
// A Ctrl+click on a list row: the row joins the selection.
std::string selectAlso(QObject* control, const QString& item, Effect& effect);
// A right click at the point (null: the middle), and the context menu event
// that follows it.
std::string openPopup(QObject* control, const QPoint* at, Effect& effect);
// Clicks on an up-down's arrows (a spin box steps as its arrows do).
std::string spin(QObject* control, int steps, Effect& effect);
std::string click(QObject* control, Effect& effect);
// A left-button click at a point of the control (as a drag gives points).
std::string clickAt(QObject* control, const QPoint& at, Effect& effect);
// A left-button double click at the point (null: the middle), with the
// press and release before it, as the window system sends them.
std::string doubleClick(QObject* control, const QPoint* at, Effect& effect);
std::string sendKeys(QObject* control, const QString& keys, Effect& effect);
std::string drag(QObject* control, const QPoint& from, const QPoint& to, Effect& effect);
// Actions and menus of the visible windows, or only of `within` (the open
// modal dialog) when given; an open pop-up menu is searched first.
std::string triggerAction(std::string_view name, QWidget* within, Effect& effect);
std::string triggerMenu(std::string_view path, QWidget* within, Effect& effect);
Effect closeForm(QWidget* form);

// The window a picture shows: the modal dialog, else the active window, else
// the first visible main window or top-level window.
QWidget* windowForShot();
// Writes the window as PNG at its own size, with an open pop-up menu drawn
// where it lies over it; answers what is wrong, or "".
std::string writeShot(QWidget* window, const QString& path, QSize& size);

}  // namespace Ui::Script
