// The main window of the desktop program, its pop-up menu and the program's lifecycle:
// start-up, the speed title, the presentation of frames, close and shutdown.
#pragma once

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "shell/window_shape_qt.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // arguments: the command line after the program's name. settingsPath: the settings
  // file; empty means the one SettingsFilePath() names.
  explicit TForm1(const QStringList& arguments, const QString& settingsPath = QString(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // The components.
  QLabel* Image1;        // the skin, an invisible picture holder
  QLabel* Image2;        // the shape mask, an invisible picture holder
  QFileDialog* OpenDialog1;
  QMenu* PopupMenu1;
  QTimer* Timer1;

  // The menu tree: submenus are QMenus, their items QActions.
  QMenu* File1;
  QAction* OpenROM1;
  QAction* Reset1;
  QAction* StopEmulation1;
  QAction* N1;
  QAction* Exit1;
  QMenu* Options1;
  QAction* SoundEmulation1;
  QAction* GreyEmulation1;
  QMenu* RumbleStrengh1;
  QAction* NoRumble1;
  QAction* Weak1;
  QAction* Medium1;
  QAction* Strong1;
  QMenu* Zoom1;
  QAction* NormalZoom1;
  QAction* BigZoom1;
  QAction* KeysReconfiguration1;
  QAction* About1;
  QActionGroup* RumbleGroup;
  QActionGroup* ZoomGroup;

  // Runs OpenDialog1 and gives the chosen path, or an empty one when cancelled. Tests
  // put their own choice here.
  std::function<QString()> ChooseCartridge;

  // The file the settings are read from at start-up and written to at shutdown.
  std::string SettingsPath;

 public slots:
  void OpenROM1Click();
  void Reset1Click();
  void StopEmulation1Click();
  void Exit1Click();
  void SoundEmulation1Click();
  void GreyEmulation1Click();
  void NoRumble1Click();
  void Weak1Click();
  void Medium1Click();
  void Strong1Click();
  void NormalZoom1Click();
  void BigZoom1Click();
  void KeysReconfiguration1Click();
  void About1Click();
  void Timer1Timer();

 public:
  void FormKeyDown(uint16_t key);
  void FormKeyUp(uint16_t key);
  // Takes up what the emulation thread handed over: a presented frame and window moves.
  void TakeHandOvers();
  // The frame now on the window, as painted.
  const QImage& ShownFrame() const { return shown_; }
  // True once the close sequence has ended both threads.
  bool Closed() const { return closed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  void FormCreate(const QStringList& arguments);
  void FormClose();
  void FormDestroy();
  void SetClientSize(int width, int height);

  QTimer* handOverTimer_;
  QImage shown_;
  WindowDrag drag_;
  bool closing_ = false;
  bool closed_ = false;
};

// The main window, from its creation to its destruction.
extern TForm1* Form1;

// Shows the About window and the key reconfiguration window; filled in by the windows
// that own them (nullptr: the command does nothing).
extern void (*ShowForm2)();
extern void (*ShowForm3)();

// The platform operations the window fills in for the core. PresentToWindow is the
// presentation: it copies the visible part and returns, the window paints it later.
// MoveMainWindow is the shake's move: moves are summed and made by the window thread.
// MessageBoxOperation is the message: a modal box with the caption and an OK button.
void PresentToWindow(const uint32_t* pixels, int width, int height, int stride);
void MoveMainWindow(int dx, int dy);
void MessageBoxOperation(const std::string& text, const std::string& caption);

// The program's entry: the application, the three windows, the message loop.
int ZantivarProgram(int argc, char** argv);
