// Where the main window meets the modules it drives: the settings file, the emulation
// and sound threads, and the keyboard. Each is one thin call, so the window's sequences
// read in their own order whatever shape those modules' interfaces take.
#pragma once

#include <cstdint>
#include <string>

class QKeyEvent;

// Reads the key map and the four options from the settings file.
void ReadProgramSettings(const std::string& path);
// Writes them back; false when the file could not be written (already reported).
bool WriteProgramSettings(const std::string& path);

// The frame pacing, set up once before the emulation thread starts.
void SetUpFramePacing();
// Starts the emulation thread with endOfFrame as its end-of-frame step.
void StartEmulation(void (*endOfFrame)());
// True once the thread has ended, or when it never started; never waits.
bool EmulationEnded();

// Starts the sound output and its refill thread.
void StartProgramSound();
// True once the sound thread has ended, or when it never started; never waits.
bool SoundEnded();
// Releases the sound resources, after the sound thread has ended.
void StopProgramSound();

// Joins the two threads once both have ended.
void JoinEndedThreads();

// The key's virtual-key code, whatever the modifiers and the layout.
uint16_t VirtualKeyOf(const QKeyEvent& event);
// The key-down and key-up passes over the key map.
void ProgramKeyDown(uint16_t key);
void ProgramKeyUp(uint16_t key);
