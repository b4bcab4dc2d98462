// SPDX-License-Identifier: MIT
// The About window: its components, the first-show centring, the drag and the OK button.
#include "shell/window/qt/Unit2.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include "machine/version.h"
#include "shell/window/qt/Unit1.h"
#include "shell/window/qt/forms_qt.h"

// Builds the About window and lets the user drag it by its picture. The constructor publishes the
// window through Form2 and the ShowForm2 hook, and the destructor withdraws both. Mouse events on
// the picture go to drag_; the rest pass to SecondaryForm, which runs the OK button and calls
// FormShow and FormHide as the window comes and goes.
TForm2* Form2 = nullptr;

QString AboutVersionText() {
  const std::string_view version = ProgramVersion();
  // The version is a string_view, which need not end in a null, so its length is passed along.
  return QString::fromLatin1(ProgramTitle) + QStringLiteral(" V") +
         QString::fromLatin1(version.data(), qsizetype(version.size()));
}

TForm2::TForm2(QWidget* mainWindow) : SecondaryForm(mainWindow, "Form2", QStringLiteral("About Form")) {
  Image1 = MakePicture(this, "Image1", QStringLiteral(":/forms/about.png"), 0, 0, 420, 400);
  Image2 = MakePicture(this, "Image2", QStringLiteral(":/forms/ok_about.png"), 293, 340, 114, 47);
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
  // Made after Image1, the labels stack above it as later siblings.
  Label1 = MakeFormLabel(this, "Label1", AboutVersionText(), 8, 208, 401, 19, 16, centred);
  Label3 = MakeFormLabel(this, "Label3", QStringLiteral("Programmed by the Zantivar developers"),
                         8, 232, 401, 19, 12, centred);
  Label2 = MakeFormLabel(this, "Label2",
                         QStringLiteral("Thanks to everyone who tested, reported and contributed"),
                         8, 288, 401, 19, 12, centred);
  Image1->installEventFilter(this);
  Image2->installEventFilter(this);

  Form2 = this;
  // Reads Form2 at the time of the call, so the lambda needs no capture and fits a plain function
  // pointer.
  ShowForm2 = [] { ShowOnTop(Form2); };
}

TForm2::~TForm2() {
  // A window that has since taken over Form2 keeps its registration.
  if (Form2 == this) {
    Form2 = nullptr;
    ShowForm2 = nullptr;
  }
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  auto* mouse = MouseEventOf(event);
  if (mouse != nullptr && watched == Image1) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:  // a quick second press
        Image1MouseDown(mouse->button(), mouse->globalPosition().toPoint());
        return true;
      case QEvent::MouseMove:
        // A move event names no button of its own, so the held ones are asked.
        if (mouse->buttons() & Qt::LeftButton) drag_.Motion(this, mouse->globalPosition().toPoint());
        return true;
      case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) drag_.Release();
        return true;
      default:
        break;
    }
  }
  return SecondaryForm::eventFilter(watched, event);
}

// The left button drags the window like the main window's drag; the others do nothing.
void TForm2::Image1MouseDown(Qt::MouseButton button, QPoint globalPos) {
  if (button == Qt::LeftButton) drag_.Press(this, globalPos);
}

void TForm2::FormShow() {
  // Centred the first time; afterwards where it was left.
  if (!centred_) {
    centred_ = true;
    QScreen* screen = MainWindow() != nullptr ? MainWindow()->screen() : this->screen();
    if (screen != nullptr) {
      const QRect area = screen->availableGeometry();
      // On a 1920 x 1040 area at 0,0 the 420 x 400 window lands at 750,320; the area's origin
      // matters on a second screen.
      move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
  }
}

// Once hidden, the window may never see the button's release.
void TForm2::FormHide() { drag_.Release(); }
