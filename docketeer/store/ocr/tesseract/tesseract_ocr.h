// The OCR layer over tesseract: orientation from its script-and-orientation
// model ("osd"), words from the page's language model ("chi_sim" or
// "eng"). Pages go to tesseract in memory as grey rows; no work files.
#pragma once

#include <memory>
#include <string>

#include "docketeer/store/ocr/ocr.h"

namespace docketeer::ocr {

/// The folder holding tesseract's models: TESSDATA_PREFIX when set, else
/// the first Debian tessdata folder that holds "osd.traineddata".
std::string FindTessdata();

/// A tesseract engine, or none when the library cannot start or the
/// orientation model or both language models are missing (the program then
/// runs without OCR). `tessdata` empty: FindTessdata().
std::unique_ptr<OcrEngine> CreateTesseractOcr(const std::string& tessdata = "");

}  // namespace docketeer::ocr
