// Inert frame buffer and pictures, linked only into a tree whose display module does not
// define them yet (see src/shell/CMakeLists.txt): no buffer, no skin, no mask.
#include "display/frame_buffer.h"
#include "display/skin.h"

PresentOperation SetPresentOperation(PresentOperation) { return nullptr; }
bool CreateFrameBuffer(int, int) { return false; }
void FreeFrameBuffer() {}
void ComposeSkin(int) {}
void StoreLcdLine(int) {}
void BlankLcdArea() {}
void PresentFrame() {}
const uint32_t* SkinPicture() { return nullptr; }
const uint32_t* ShapeMaskPicture() { return nullptr; }
