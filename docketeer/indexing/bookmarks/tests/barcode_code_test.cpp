#include "docketeer/indexing/bookmarks/barcode_code.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {
namespace {

// Made once outside the code: md5sum of the salt followed by the caption's
// GBK bytes, hex digits a..f then written as 0..5.
TEST(BarcodeCodeOf, GoldenCodes) {
    EXPECT_EQ(BarcodeCodeOf("Invoice"), "60130534115373332018207036330550");
    EXPECT_EQ(BarcodeCodeOf("书签"), "41120124757009523871653653303004");
}

TEST(BarcodeCodeOf, SameCaptionSameCodeAndDigitsOnly) {
    std::string a = BarcodeCodeOf("合同");
    EXPECT_EQ(a, BarcodeCodeOf("合同"));
    EXPECT_NE(a, BarcodeCodeOf("合司"));
    ASSERT_EQ(a.size(), 32u);
    for (char c : a) EXPECT_TRUE(c >= '0' && c <= '9') << a;
}

TEST(BarcodeCodeOf, AlphabetPositionsAndWrongAlphabet) {
    EXPECT_EQ(BarcodeCodeOf("Invoice", "0123456789abcdef"), "60bda534b1f37dd32ab82a7a36330ff0");
    EXPECT_EQ(BarcodeCodeOf("Invoice", "0123"), "");
}

TEST(BarcodeCodeOf, CaptionGbkCannotHoldIsRefused) {
    EXPECT_THROW(BarcodeCodeOf("emoji \xF0\x9F\x98\x80"), platform::codepage::CodePageError);
}

}  // namespace
}  // namespace docketeer::bookmarks
