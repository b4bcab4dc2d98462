// The frame buffer, the skin composition and the presentation.
#include "display/frame_buffer.h"

uint32_t* FrameBuffer = nullptr;
std::mutex FrameBufferLock;
std::atomic<int> ZoomDivisor{2};
