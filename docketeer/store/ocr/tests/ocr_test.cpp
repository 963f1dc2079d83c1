/*
 * Checks language mapping and the turning rule against a scripted engine, which needs no models,
 * and then drives the tesseract engine through a fixture that skips its tests when no engine can
 * be made. Pages are drawn with Qt and copied into bitmap handles that the tests free themselves.
 * The main function therefore starts Qt before any test runs.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "docketeer/store/ocr/fake/fake_ocr.h"
#include "docketeer/store/ocr/ocr.h"
#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::ocr {
namespace {

// A 200-dpi page of printed English text, as an 8-bit grey DIB; its six
// lines `blocks` times over.
DibHandle TextPage(int width = 1400, int height = 1000, int blocks = 1) {
    QImage img(width, height, QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter p(&img);
        QFont f("DejaVu Serif");
        // A size in pixels keeps the letters the same whatever resolution Qt assumes for the
        // image.
        f.setPixelSize(34);
        p.setFont(f);
        p.setPen(Qt::black);
        const char* lines[] = {
            "The quick brown fox jumps over the lazy dog.", "Archive pages are scanned, cleaned and stored",
            "with their index values in the database.",     "Every page keeps its name when it is turned.",
            "Invoices, letters and contracts of the year.", "Printed text reads from left to right here.",
        };
        // y is a baseline, not a top edge. One block has baselines from 120 to 470, and the next
        // starts at 540; whatever falls outside a small page is clipped.
        int y = 120;
        for (int b = 0; b < blocks; ++b)
            for (const char* l : lines) {
                p.drawText(80, y, QString::fromUtf8(l));
                y += 70;
            }
    }
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 7874;  // 200 dpi
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    DibHandle dib = platform::AllocDib(h, ramp, 256);
    platform::ScopedGlobalLock lock(dib);
    // The pixels follow the 40-byte header and the 256 palette entries of 4 bytes each, 1024 bytes
    // in all.
    auto* bits = static_cast<uint8_t*>(lock.get()) + 40 + 1024;
    const int64_t stride = platform::DibStride(8, width);
    // A positive biHeight means the bottom row is stored first, so on a 1000-row page image row 0
    // goes to stored row 999. Only width bytes are copied because a stored row may be padded
    // beyond them.
    for (int y = 0; y < height; ++y) std::memcpy(bits + (height - 1 - y) * stride, img.constScanLine(y), width);
    return dib;
}

// Linux lists one entry per live thread here, the caller included.
int ThreadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

int Width(DibHandle d) { return platform::ReadDibShape(d).value_or(platform::DibShape{}).width; }

TEST(Ocr, LanguageIdsPickTheirModels) {
    EXPECT_EQ(TesseractLanguage(9), "eng");
    EXPECT_EQ(TesseractLanguage(2052), "chi_sim");
    // An id that is neither of the declared constants falls to the Chinese model.
    EXPECT_EQ(TesseractLanguage(1028), "chi_sim");
}

TEST(Ocr, TurnUprightFollowsTheEngine) {
    // Counted before the page is made, so the comparison at the end shows a handle left behind by
    // any case.
    const SIZE_T live = GlobalLiveCount();
    DibHandle page = TextPage(300, 200);
    struct Case {
        std::optional<int> turn;
        bool throws;
        int width;  // of the result; 0 for none
    };
    // The width tells the turns apart: the 300 x 200 page becomes 200 wide after a quarter turn
    // and stays 300 after a half turn. A turn of 45 and a throwing engine both give no page.
    const Case cases[] = {{0, false, 0},     {std::nullopt, false, 0}, {90, false, 200}, {180, false, 300},
                          {270, false, 200}, {45, false, 0},           {90, true, 0}};
    for (const Case& c : cases) {
        FakeOcr fake;
        fake.turn = c.turn;
        fake.throws = c.throws;
        DibHandle out = TurnUpright(fake, page, 9);
        EXPECT_EQ(out ? Width(out) : 0, c.width);
        // Holds for the throwing case too, as the fake records the language before it throws.
        EXPECT_EQ(fake.lastLanguage, 9);
        GlobalFree(out);
    }
    GlobalFree(page);
    EXPECT_EQ(GlobalLiveCount(), live);
}

// A non-empty path bypasses the search for installed models, so the result does not depend on the
// machine.
TEST(Ocr, MissingModelsGiveNoEngine) { EXPECT_EQ(CreateTesseractOcr("/nonexistent/tessdata"), nullptr); }

class TesseractTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, so the bodies use engine_ without a null
    // check.
    void SetUp() override {
        engine_ = CreateTesseractOcr();
        if (!engine_) GTEST_SKIP() << "tesseract models are not installed";
    }
    std::unique_ptr<OcrEngine> engine_;
};

TEST_F(TesseractTest, FindsTheTurnThatSetsAPageUpright) {
    DibHandle upright = TextPage();
    struct Case {
        double turnedBy;  // clockwise, as Lumenar turns
        int want;         // clockwise turn back
    };
    // The wanted turn completes the circle: a page turned by 90 needs 270 more, and one turned by
    // -90 needs 90.
    for (const Case& c : {Case{0, 0}, Case{90, 270}, Case{180, 180}, Case{-90, 90}}) {
        DibHandle page = c.turnedBy == 0 ? upright : RotateExpand(upright, c.turnedBy, 0, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        std::optional<int> turn = engine_->UprightTurn(page, kLanguageEnglish);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(turn.has_value()) << c.turnedBy;
        EXPECT_EQ(*turn, c.want) << "page turned by " << c.turnedBy << " (" << ms << " ms)";
        // In the first case page is the upright handle itself, which the later cases still rotate
        // from.
        if (page != upright) GlobalFree(page);
    }
    GlobalFree(upright);
}

TEST_F(TesseractTest, AutoRotationSetsATurnedPageUprightAndLeavesAnUprightOne) {
    DibHandle upright = TextPage();
    EXPECT_EQ(TurnUpright(*engine_, upright, kLanguageEnglish), nullptr);
    DibHandle turned = RotateExpand(upright, 90, 0, 0, 0);
    DibHandle back = TurnUpright(*engine_, turned, kLanguageEnglish);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Width(back), Width(upright));
    std::optional<int> again = engine_->UprightTurn(back, kLanguageEnglish);
    // The fallback of -1 makes a missing answer fail instead of passing as upright.
    EXPECT_EQ(again.value_or(-1), 0);
    GlobalFree(back);
    GlobalFree(turned);
    GlobalFree(upright);
}

TEST_F(TesseractTest, WordsComeWithPixelBoxesAndSizes) {
    DibHandle page = TextPage();
    std::vector<Word> words = engine_->Words(page, 200, kLanguageEnglish, nullptr);
    // The page holds 47 words, which leaves room for some to be misread or joined.
    ASSERT_GE(words.size(), 30u);
    const Word* quick = nullptr;
    for (const Word& w : words)
        if (w.text == "quick") quick = &w;
    ASSERT_NE(quick, nullptr);
    // First line: baseline at y 120, 34-pixel letters, from x 80.
    EXPECT_GT(quick->left, 80);
    EXPECT_LT(quick->left, 300);
    EXPECT_GT(quick->top, 80);
    EXPECT_LT(quick->bottom, 135);
    // This is the height of the recognised line's box, not the 34-pixel font size, hence the wide
    // range.
    EXPECT_GT(quick->fontSizePx, 18);
    EXPECT_LT(quick->fontSizePx, 50);
    // The resolution is the 200 passed in: a 36-pixel line gives 36 * 72 / 200 = 12.96 points.
    EXPECT_NEAR(quick->fontSizePt, quick->fontSizePx * 72.0 / 200, 1e-9);
    GlobalFree(page);
}

// A stop cancels a page under recognition: tesseract asks before every word
// whether to go on, and a cancelled page gives no words.
TEST_F(TesseractTest, ACancelledPageEndsEarlyWithNoWords) {
    DibHandle page = TextPage();
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(engine_->Words(page, 200, kLanguageEnglish, &cancel).empty());
    GlobalFree(page);
    // Cancelled from another thread while a long page of some 1,000 words
    // is being recognised: it ends well before the page would have.
    DibHandle longPage = TextPage(1400, 120 + 20 * 6 * 70, 20);
    // Both timed runs pass the flag, so they differ only in whether it gets set.
    auto timed = [&](std::vector<Word>* words) {
        const auto began = std::chrono::steady_clock::now();
        *words = engine_->Words(longPage, 200, kLanguageEnglish, &cancel);
        return std::chrono::steady_clock::now() - began;
    };
    std::vector<Word> words;
    // The first check left the flag set, which would cancel the full run as well.
    cancel = false;
    // The engine started by the earlier call is reused, so loading the model does not lengthen
    // this time and flatter the comparison.
    const auto whole = timed(&words);
    // Asserted before the thread exists, since returning early with an unjoined std::thread would
    // end the program.
    ASSERT_GE(words.size(), 500u);
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto cancelled = timed(&words);
    stop.join();
    EXPECT_TRUE(words.empty()) << words.size();
    EXPECT_LT(cancelled, whole / 2);
    GlobalFree(longPage);
}

TEST_F(TesseractTest, ABlankOrUnreadablePageGivesNothing) {
    // The fields are header size, width, height, planes and bits; the resolution stays 0.
    DibHandle blank = platform::AllocDib(BITMAPINFOHEADER{40, 600, 400, 1, 24, 0, 0, 0, 0, 0, 0}, nullptr, 0);
    {
        platform::ScopedGlobalLock lock(blank);
        // A 24-bit page has no palette here, so everything after the header is pixels, and 255
        // makes them white.
        std::memset(static_cast<uint8_t*>(lock.get()) + 40, 255, GlobalSize(blank) - 40);
    }
    EXPECT_TRUE(engine_->Words(blank, 300, kLanguageEnglish, nullptr).empty());
    EXPECT_FALSE(engine_->UprightTurn(nullptr, kLanguageEnglish).has_value());
    EXPECT_TRUE(engine_->Words(nullptr, 300, kLanguageEnglish, nullptr).empty());
    GlobalFree(blank);
}

// Pages are recognised on worker threads, one engine each; tesseract's own
// thread teams on top of them would take a core per team member. A team's
// threads outlive their page, so any started on the worker are still there
// when it returns.
TEST_F(TesseractTest, APageRecognisedOnAWorkerThreadStartsNoThreadsOfItsOwn) {
    DibHandle page = TextPage();
    int before = 0, after = 0;
    size_t words = 0, turned = 0;
    // A new thread has none of the per-thread OpenMP setting yet, so the engine must apply it
    // during these calls. Joining before the checks makes the captured results ready to read.
    std::thread([&] {
        // Counted on the worker, so the worker itself is in both numbers.
        before = ThreadsOfThisProcess();
        words = engine_->Words(page, 200, kLanguageEnglish, nullptr).size();
        turned = engine_->UprightTurn(page, kLanguageEnglish).has_value() ? 1 : 0;
        after = ThreadsOfThisProcess();
    }).join();
    EXPECT_GE(words, 30u);
    EXPECT_EQ(turned, 1u);
    EXPECT_EQ(after, before);
    GlobalFree(page);
}

}  // namespace
}  // namespace docketeer::ocr

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to outlive the tests, as Qt's font handling depends on it.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
