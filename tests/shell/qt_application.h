// SPDX-License-Identifier: MIT
// The one application of a test program of Qt's widgets, made by the first test that
// needs one.
#pragma once

#include <QtWidgets/QApplication>

inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "shell_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}
