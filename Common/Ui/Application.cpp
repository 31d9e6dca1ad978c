/*
 * Creates a QApplication on first demand and leaves it undeleted.
 */
#include "Application.h"

#include <QApplication>

namespace Ui {

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // QApplication keeps referring to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "tolm";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace Ui
