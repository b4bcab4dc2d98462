// SPDX-License-Identifier: MIT
// zantivar, the desktop program: the application, the three windows and the message loop.
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "machine/platform.h"
#include "machine/version.h"
#include "shell/program/command_line.h"
#include "shell/session/desktop_movie.h"
#include "shell/session/desktop_session.h"
#include "shell/window/qt/Unit1.h"
#include "shell/window/qt/Unit2.h"
#include "shell/window/qt/Unit3.h"
#include "shell/program/program_options.h"

namespace {

// The toolkit ends the process with exit(1) when the window system's connection breaks:
// the window then closes the way a close does, rather than leave its threads running
// into the exit.
void EndWindowWithProcess() {
  if (Form1 != nullptr) Form1->EndWithProcess();
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything of the window system, so that they need no display.
  switch (ReadProgramOption(argc, argv)) {
    case ProgramOption::Help: return AnswerOnStandardOutput("zantivar", ProgramHelp());
    case ProgramOption::Version: return AnswerOnStandardOutput("zantivar", VersionLine("zantivar"));
    case ProgramOption::Run: break;
  }
  // What that close uses is made first: the process's exit destroys the objects made on
  // first use in the reverse order of their making, and runs the handler in that order
  // too, so these outlive it.
  DesktopMovies();  // and the session it drives
  DesktopShake();
  std::atexit(EndWindowWithProcess);
  // On a Wayland session a client cannot place its own window, which the zoom switches
  // and the shake do: take the X server (XWayland) when there is one and nothing else
  // was asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  // The arguments from argv's own bytes: a cartridge name need not be UTF-8.
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  // Qt is given the program's name alone, so that it takes none of the arguments as one
  // of its own options (-reverse, -style X): every one of them is the program's.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  const QString title = QString::fromLatin1(ProgramTitle);
  try {
    SetMessageOperation(MessageBoxOperation);
    int result = 0;
    {
      TForm1 form(arguments);
      TForm2 form2(&form);
      TForm3 form3(&form);
      form.show();
      result = QApplication::exec();
    }
    SetMessageOperation(nullptr);
    return result;
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, title, QStringLiteral("Unknown error"));
  }
  SetMessageOperation(nullptr);
  return 1;
}
