// One SANE sheet as a packed DIB, apart from the device so that any frame a
// backend may send can be tried: grey 1 bit -> 1-bit DIB with entry 0 black
// and entry 1 white; grey 8 bits -> 8-bit grey; colour 8 bits, in one frame
// or in a red, a green and a blue one (a three-pass device) -> 24-bit BGR;
// bottom-up rows, the resolution in the header. Any other frame, a line
// shorter than its pixels, or a frame cut short is refused with a message.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/win32/global_memory.h"

namespace docketeer::capture {

/// The message for a frame the program cannot take.
inline constexpr const char* kMsgBadFrame = "扫描仪送来的图像格式无法处理";

/// sane_read of the open device: up to `max` bytes into `data`, their count in `got`.
using FrameRead = std::function<SANE_Status(SANE_Byte* data, SANE_Int max, SANE_Int* got)>;

/// The frame described by `p`, read to its end through `read`, as a new DIB
/// (the caller's to free). Null with `error` set when the frame cannot be
/// taken; null with `error` empty when `cancel` was set meanwhile, which is
/// looked at after each read, so that the frame is read at least once.
DibHandle FrameToDib(const SANE_Parameters& p, const FrameRead& read, double xDpi, double yDpi,
                     const std::atomic<bool>& cancel, std::string& error);

/// Starts the sheet's next frame (sane_start) and gives its parameters.
using NextFrame = std::function<SANE_Status(SANE_Parameters* p)>;

/// Whether a frame is one colour of a three-pass device's sheet.
bool IsThreePassFrame(SANE_Frame format);

/// A three-pass device's sheet, a red, a green and a blue frame in the
/// device's order, whose first frame `first` describes, as one 24-bit DIB;
/// each further frame is started through `next`. Frames that do not make
/// one page are refused with kMsgBadFrame; `cancel` is looked at as by
/// FrameToDib, and between frames.
DibHandle ThreePassToDib(const SANE_Parameters& first, const FrameRead& read, const NextFrame& next, double xDpi,
                         double yDpi, const std::atomic<bool>& cancel, std::string& error);

/// A SANE status as a message for the operator; `words`, when given, say
/// the status in the program's language.
std::string StatusText(SANE_Status st, const std::string& words = {});

}  // namespace docketeer::capture
