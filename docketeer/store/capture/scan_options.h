// What a scan is asked to do: the panel's choices as the pipeline reads
// them, with the image-processing settings it reads.
#pragma once

#include <cstdint>

#include "docketeer/store/imageops/process_settings.h"

namespace docketeer::capture {

enum class ScanMode : uint8_t { kInsert = 0, kAppend = 1, kReplace = 2 };

/// Item indexes of the cut-mode, rotation and image combo boxes.
enum CutMode : int { kCutManual = 0, kCutBlankPage = 1, kCutFixedCount = 2, kCutBarcode = 3 };
enum RotateMode : int { kRotateNone = 0, kRotateLeft90 = 1, kRotateRight90 = 2, kRotate180 = 3 };
enum ImageChoice : int { kImageBlackWhite = 0, kImageGrey = 1, kImageColour = 2, kImageAuto = 3 };

/// Pages per file when no fixed count is chosen.
inline constexpr int kNoPageLimit = 999999;

/// The panel's check boxes and the image choice, read when an image arrives.
struct PipelineOptions {
    int image = kImageBlackWhite;
    bool cropBlackBorder = false;             ///< "去黑边"
    bool deleteBlank = false;                 ///< "删除空白页"
    bool deskew = false;                      ///< "自动纠偏"
    bool autoDivide = false;                  ///< "智能拆页"
    bool autoCrop = false;                    ///< "智能裁剪"
    bool smoothBackground = false;            ///< "背景平滑"
    bool duplex = true;                       ///< "双面扫描"
    bool folded = false;                      ///< "折叠扫描"
    imageops::ImageProcessSettings settings;  ///< as the settings dialog holds them now
};

}  // namespace docketeer::capture
