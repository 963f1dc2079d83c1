/*
 * Checks that OcrTextLayer turns a page image and an engine's words into an OcrPage: height and
 * resolution come from the saved page, the words from the fake engine. One layer object serves the
 * whole test while the engine's state is changed between calls, so each call shows a different
 * outcome.
 */
#include "docketeer/indexing/export/ocr_text_layer.h"

#include <gtest/gtest.h>

#include "docketeer/indexing/pdf/testing/page_files.h"
#include "docketeer/store/ocr/fake/fake_ocr.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::indexing::exporter {
namespace {

TEST(OcrTextLayerTest, WordsWithThePageHeightAndResolution) {
    platform::testing::TempDir dir("ocrlayer");
    const std::string page = dir.path + "p.tif";
    ASSERT_TRUE(testing::SavePage(page, 120, 80, 1, 200));
    ocr::FakeOcr engine;
    engine.words = {{"Hello", 10, 20, 50, 40, 20, 7.2, 90}};
    OcrTextLayer layer(engine);
    const std::optional<OcrPage> got = layer.Recognize(page, ocr::kLanguageEnglish, nullptr);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->heightPx, 80);
    EXPECT_EQ(got->dpi, 200);
    ASSERT_EQ(got->words.size(), 1u);
    EXPECT_EQ(got->words[0].text, "Hello");
    EXPECT_EQ(got->words[0].right, 50);
    EXPECT_DOUBLE_EQ(got->words[0].fontSizePt, 7.2);
    EXPECT_EQ(engine.lastLanguage, ocr::kLanguageEnglish);
    // No words, a failing engine and an unreadable page give no layer.
    engine.words.clear();
    EXPECT_FALSE(layer.Recognize(page, 9, nullptr).has_value());
    engine.words = {{"x", 1, 1, 2, 2, 1, 1, 1}};
    engine.throws = true;
    EXPECT_FALSE(layer.Recognize(page, 9, nullptr).has_value());
    engine.throws = false;
    // The engine again has a word to give and no longer throws, so only the missing page can cause
    // the empty result.
    EXPECT_FALSE(layer.Recognize(dir.path + "missing.tif", 9, nullptr).has_value());
}

}  // namespace
}  // namespace docketeer::indexing::exporter
