// The main window's calls into the settings, the frame driver, the sound and the keys.
#include "shell/links_qt.h"

#include <QKeyEvent>

#include <atomic>
#include <memory>
#include <thread>

#include "machine/frame_driver.h"
#include "shell/key_map.h"
#include "shell/key_translate_qt.h"
#include "shell/settings.h"
#include "sound/audio_sdl.h"
#include "sound/tone.h"

namespace {
// The emulation thread: started and joined by the user-interface thread.
std::thread Emulation;
// Cleared when the thread starts, set by it as its last act; read by the close sequence.
std::atomic<bool> EmulationFinished{true};
// The sound output: made at start-up, closed after the sound thread has ended and its
// resources are released.
std::unique_ptr<SdlAudioStream> ProgramAudio;
}  // namespace

void ReadProgramSettings(const std::string& path) { ReadSettings(path); }

bool WriteProgramSettings(const std::string& path) { return WriteSettings(path); }

void SetUpFramePacing() { InitFrameDriver(); }

void StartEmulation(void (*endOfFrame)()) {
  if (Emulation.joinable()) return;
  ActiveFrameSteps.EndOfFrame = endOfFrame;
  EmulationFinished.store(false);
  Emulation = std::thread([] {
    EmulationThread();
    EmulationFinished.store(true);
  });
}

bool EmulationEnded() { return EmulationFinished.load(); }

void StartProgramSound() {
  if (ProgramAudio) return;
  ProgramAudio = std::make_unique<SdlAudioStream>();
  StartSound(*ProgramAudio);
}

bool SoundEnded() { return SoundThreadEnded(); }

void StopProgramSound() {
  if (!ProgramAudio) return;
  StopSound();
  ProgramAudio.reset();
}

void JoinEndedThreads() {
  if (Emulation.joinable()) Emulation.join();
}

uint16_t VirtualKeyOf(const QKeyEvent& event) { return VirtualKeyFromEvent(event); }

void ProgramKeyDown(uint16_t key) { HandleKeyDown(key); }

void ProgramKeyUp(uint16_t key) { HandleKeyUp(key); }
