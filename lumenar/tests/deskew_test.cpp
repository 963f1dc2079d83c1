// Deskew angle: generated A4 text pages at known angles, depth and polarity
// independence, the bound path, and the search's own limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "operations/gray_image.h"
#include "lumenar/lumenar.h"
#include "synthetic_page.h"

namespace lumenar {
namespace {

using testing::PageHolder;
using testing::Polarity;
using testing::SyntheticPage;

constexpr int kA4Width = 1654;  // 200 dpi
constexpr int kA4Height = 2339;

double ObliquityOf(const SyntheticPage& page, int bitCount,
                   Polarity polarity = Polarity::BlackZero) {
    PageHolder h(page.ToDib(bitCount, polarity));
    return GetObliquity(h);
}

// A paragraph of long lines across the page: the coarse 5-degree
// bracketing follows the paragraph's overall shape, which leads it towards
// the line angle for a wide block of text at every angle up to the bound.
SyntheticPage ParagraphPage(double angle) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(angle, SyntheticPage::TextBlock{127, 1020, 1527, 1320});
    return page;
}

class DeskewAngle : public ::testing::TestWithParam<double> {};

TEST_P(DeskewAngle, FindsTheAngleOfAParagraph) {
    const double angle = GetParam();
    EXPECT_NEAR(ObliquityOf(ParagraphPage(angle), 1), angle, 0.1);
}

// 29 and +-40 go through one bound step (the content is turned back by 30
// degrees and searched again).
INSTANTIATE_TEST_SUITE_P(Angles, DeskewAngle,
                         ::testing::Values(0.0, 0.3, -0.3, 1.0, -2.0, 3.0, -7.0, 12.0, 29.0, 40.0,
                                           -40.0));

// A full page of text. Its tall block pulls the coarse bracketing away from
// large angles (the line peak is only a few degrees wide), so this page is
// checked at the angles scans really have.
class DeskewFullPage : public ::testing::TestWithParam<double> {};

TEST_P(DeskewFullPage, FindsTheAngleOfAFullPage) {
    const double angle = GetParam();
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(angle);
    EXPECT_NEAR(ObliquityOf(page, 1), angle, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Angles, DeskewFullPage,
                         ::testing::Values(0.0, 0.3, -0.3, 1.0, -2.0, 3.0, -7.0, 12.0));

TEST(Deskew, BlankPageGivesExactlyZero) {
    SyntheticPage page(kA4Width, kA4Height);
    for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(page, bits), 0.0) << bits;
}

TEST(Deskew, SamePictureAtEveryDepthGivesTheSameAngle) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(2.5, 7);
    const double oneBit = ObliquityOf(page, 1);
    EXPECT_NEAR(oneBit, 2.5, 0.1);
    EXPECT_EQ(ObliquityOf(page, 1, Polarity::WhiteZero), oneBit);
    EXPECT_EQ(ObliquityOf(page, 8), oneBit);
    EXPECT_EQ(ObliquityOf(page, 8, Polarity::WhiteZero), oneBit);
    EXPECT_EQ(ObliquityOf(page, 24), oneBit);
    EXPECT_EQ(ObliquityOf(page, 32), oneBit);
    // Grey content reads alike from a grey palette and from colour pixels.
    page.FillDisc(800, 1200, 300, 90);
    const double grey = ObliquityOf(page, 8);
    EXPECT_EQ(ObliquityOf(page, 24), grey);
    EXPECT_EQ(ObliquityOf(page, 32), grey);
}

TEST(Deskew, UnreadableHandleGivesZero) {
    EXPECT_EQ(GetObliquity(nullptr), 0.0);
    PageHolder twoBit(testing::MakePage(2, 64, 64));
    EXPECT_EQ(GetObliquity(twoBit), 0.0);
    // Narrower than one reduction block: nothing left to search.
    PageHolder narrow(testing::MakePage(1, 3, kA4Height));
    EXPECT_EQ(GetObliquity(narrow), 0.0);
}

TEST(Deskew, SearchRunsOnAboutFiveHundredRows) {
    EXPECT_EQ(SkewReductionStep(1000), 2);
    EXPECT_EQ(SkewReductionStep(299), 1);
    EXPECT_EQ(SkewReductionStep(1), 1);
    EXPECT_EQ(SkewReductionStep(kA4Height), 5);
    EXPECT_EQ(SkewReductionStep(3508), 7);
}

TEST(Deskew, ReducedLoadEqualsLoadThenDownsample) {
    SyntheticPage page(403, 311);
    page.AddTextLines(4, SyntheticPage::TextBlock{20, 20, 380, 290, 9, 21, 60}, 3);
    page.FillDisc(200, 150, 40, 128);
    for (int bits : {1, 8, 24, 32}) {
        PageHolder h(page.ToDib(bits));
        CPackedDib dib;
        ASSERT_TRUE(dib.Fill(h));
        CGrayImage full, reduced, expected;
        ASSERT_TRUE(full.LoadFromDib(dib));
        ASSERT_TRUE(expected.Downsample(full, PageRect{}, 3, 3));
        ASSERT_TRUE(reduced.LoadFromDibReduced(dib, 3));
        ASSERT_EQ(reduced.Width(), 134);
        ASSERT_EQ(reduced.Height(), 103);
        EXPECT_TRUE(
            std::equal(expected.Data(), expected.Data() + expected.SizeBytes(), reduced.Data()))
            << bits;
    }
}

TEST(Deskew, FindSkewAngleOnTheWorkImageMatchesTheExport) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(-3.2, 5);
    PageHolder h(page.ToDib(8));
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(h));
    CGrayImage image;
    ASSERT_TRUE(image.LoadFromDib(dib));
    EXPECT_EQ(image.FindSkewAngle(), GetObliquity(h));
}

// Energy from the fast evaluator agrees with the plain sheared profile.
class ProfileEnergy final : public SkewEnergySource {
  public:
    explicit ProfileEnergy(const CGrayImage& image) : image_(image) {}
    float Energy(float a) override {
        std::vector<float> p;
        image_.ShearedRowProfile(PageRect{}, 'h', p, std::tan(a * 0.0174532925));
        float e = 0;
        for (float v : p) e += v * v;
        return e;
    }
    float SearchTurned(float, int) override { return 0; }

  private:
    const CGrayImage& image_;
};

TEST(Deskew, SearchOnThePlainProfileGivesTheSameAngle) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(6.3, 11);
    PageHolder h(page.ToDib(1));
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(h));
    CGrayImage reduced;
    ASSERT_TRUE(reduced.LoadFromDibReduced(dib, 5));
    ProfileEnergy plain(reduced);
    EXPECT_EQ(SearchSkewAngle(plain, 0), reduced.FindSkewAngle(false));
}

// An energy that grows without end would send the bound case into endless
// turns; the search must stop after a few and still answer.
class EverRising final : public SkewEnergySource {
  public:
    float Energy(float a) override {
        ++evaluations;
        return 1000.0f + a;
    }
    float SearchTurned(float b, int depth) override {
        ++turns;
        maxDepth = std::max(maxDepth, depth);
        return SearchSkewAngle(*this, depth);
    }
    int turns = 0;
    int maxDepth = 0;
    int evaluations = 0;
};

TEST(Deskew, BoundStepsAreLimited) {
    EverRising source;
    const float angle = SearchSkewAngle(source, 0);
    EXPECT_EQ(source.turns, kMaxBoundSteps);
    EXPECT_EQ(source.maxDepth, kMaxBoundSteps);
    EXPECT_TRUE(std::isfinite(angle));
    EXPECT_LE(source.evaluations, (kMaxBoundSteps + 1) * (kMaxEnergyEvaluations + 2));
}

TEST(Deskew, ConstantEnergyGivesZero) {
    struct Flat final : SkewEnergySource {
        float Energy(float) override { return 5.0f; }
        float SearchTurned(float, int) override { return 99.0f; }
    } flat;
    EXPECT_EQ(SearchSkewAngle(flat, 0), 0.0f);
}

TEST(Deskew, ParabolicEnergyPeakIsFound) {
    struct Peak final : SkewEnergySource {
        float Energy(float a) override { return 1e6f - (a - 7.3f) * (a - 7.3f); }
        float SearchTurned(float, int) override { return 0; }
    } peak;
    EXPECT_NEAR(SearchSkewAngle(peak, 0), 7.3f, 0.01f);
}

TEST(GrayImageRotate, TurnsClockwiseAsDisplayed) {
    // A horizontal bar turned by +10 degrees falls to the right.
    CGrayImage image;
    ASSERT_TRUE(image.Create(201, 201));
    for (int x = 20; x < 181; ++x)
        for (int y = 98; y < 103; ++y) image.Row(y)[x] = 255;
    image.Rotate(10, 100, 100);
    auto inkRow = [&](int x) {
        int best = 0, row = -1;
        for (int y = 0; y < 201; ++y)
            if (image.At(x, y) > best) best = image.At(x, y), row = y;
        return row;
    };
    EXPECT_GT(inkRow(170), 100 + 8);
    EXPECT_LT(inkRow(30), 100 - 8);
    EXPECT_EQ(image.At(0, 0), 0);
}

TEST(GrayImageRotate, TinyAnglesLeaveTheImageAlone) {
    CGrayImage image;
    ASSERT_TRUE(image.Create(10, 10));
    image.Row(3)[4] = 200;
    image.Rotate(0.049, 5, 5);
    EXPECT_EQ(image.At(4, 3), 200);
}

}  // namespace
}  // namespace lumenar
