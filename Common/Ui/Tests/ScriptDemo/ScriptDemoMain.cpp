// A small program for the UI script driver's end-to-end tests: an MDI frame
// with one child, a modal form and message boxes, built from the window
// layer's components. Started the way the client and the monitor start: the
// display check first, before any file is touched.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScriptDemoForms.h"
#include "Ui/Action.h"
#include "Ui/Display.h"
#include "Ui/Script/UiAutomation.h"

int main(int argc, char** argv) {
  Ui::ensureDisplayOrExit("tolm_ui_script_demo");
  // The data folder gets a file as soon as the program runs, as the client's does.
  if (const char* home = std::getenv("TOLM_HOME"); home && *home) {
    const std::string marker = std::string(home) + "/ScriptDemo.started";
    if (std::FILE* f = std::fopen(marker.c_str(), "w")) std::fclose(f);
  }
  QApplication app(argc, argv);
  Ui::startUiAutomation();
  Ui::startIdleActionUpdates();
  ScriptDemo::TMainForm main;
  main.show();
  if (argc > 1 && std::strcmp(argv[1], "--ask-everything") == 0) main.askEverythingAndClose();
  return app.exec();
}
