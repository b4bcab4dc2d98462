// The main window's calls into the settings, the frame driver, the sound and the keys.
#include "shell/links_qt.h"

#include <QKeyEvent>

void ReadProgramSettings(const std::string&) {}

bool WriteProgramSettings(const std::string&) { return true; }

void SetUpFramePacing() {}

void StartEmulation(void (*)()) {}

bool EmulationEnded() { return true; }

void StartProgramSound() {}

bool SoundEnded() { return true; }

void StopProgramSound() {}

void JoinEndedThreads() {}

uint16_t VirtualKeyOf(const QKeyEvent&) { return 0; }

void ProgramKeyDown(uint16_t) {}

void ProgramKeyUp(uint16_t) {}
