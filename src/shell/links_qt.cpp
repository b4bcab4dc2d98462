// The main window's calls into the settings, the frame driver, the sound and the keys.
#include "shell/links_qt.h"

#include <QKeyEvent>

#include "shell/key_map.h"
#include "shell/key_translate_qt.h"
#include "shell/settings.h"

void ReadProgramSettings(const std::string& path) { ReadSettings(path); }

bool WriteProgramSettings(const std::string& path) { return WriteSettings(path); }

void SetUpFramePacing() {}

void StartEmulation(void (*)()) {}

bool EmulationEnded() { return true; }

void StartProgramSound() {}

bool SoundEnded() { return true; }

void StopProgramSound() {}

void JoinEndedThreads() {}

uint16_t VirtualKeyOf(const QKeyEvent& event) { return VirtualKeyFromEvent(event); }

void ProgramKeyDown(uint16_t key) { HandleKeyDown(key); }

void ProgramKeyUp(uint16_t key) { HandleKeyUp(key); }
