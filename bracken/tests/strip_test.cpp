// Picture_LayoutStrip: pieces fitted into a target and left for the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/failing_heap.h"
#include "tests/testing.h"
#include "windows/scale_helper.h"

namespace bracken::testing {
namespace {

using fakes::FakeResourceColour;
using fakes::FakeResourceId;

// The rectangle starts at (3, 4) rather than at the origin, so a layout has to move the piece as
// well as scale it. Images take consecutive colour numbers, which lets a test tell them apart;
// slots beyond the given count stay 0.
PictureDesc Piece(int width, int height, int colour, int images = 1) {
    PictureDesc piece = {};
    piece.shape.kind = kShapeRect;
    piece.shape.rect = {3, 4, 3 + width, 4 + height};
    piece.source = kImageResource;
    for (int i = 0; i < images; ++i) piece.images[i] = FakeResourceId(width, height, colour + i);
    return piece;
}

// Size and colour of a DIB the layout left in a piece.
void ExpectDib(ImageRef ref, int width, int height, COLORREF colour) {
    auto dib = reinterpret_cast<HGLOBAL>(ref);
    // This assertion leaves the helper and not the test, but it does keep the reads below from
    // following a bad handle.
    ASSERT_TRUE(IsReadableDib(dib));
    EXPECT_EQ(DibSize(dib).cx, width);
    EXPECT_EQ(DibSize(dib).cy, height);
    // The handle is taken as the address of the header, which holds for fixed global memory, where
    // the two are the same.
    auto* header = static_cast<const BITMAPINFOHEADER*>(static_cast<void*>(dib));
    ASSERT_EQ(header->biBitCount, 24);
    // At 24 bits there is no colour table, so pixels follow the header directly. This is the last
    // pixel of the first stored row, for width 40 at byte 117, which shows that the stretching
    // reached the right end. Bytes are stored blue, green, red, hence the reversed indexes.
    const BYTE* last = reinterpret_cast<const BYTE*>(header + 1) + (width - 1) * 3;
    EXPECT_EQ(RGB(last[2], last[1], last[0]), colour);
}

void ExpectRect(const PictureDesc& piece, RECT rect) {
    EXPECT_EQ(piece.shape.rect.left, rect.left);
    EXPECT_EQ(piece.shape.rect.top, rect.top);
    EXPECT_EQ(piece.shape.rect.right, rect.right);
    EXPECT_EQ(piece.shape.rect.bottom, rect.bottom);
}

void FreeImages(PictureDesc& piece) {
    for (ImageRef& ref : piece.images) {
        if (ref) GlobalFree(reinterpret_cast<HGLOBAL>(ref));
        // A cleared slot makes a second call for the same piece find nothing to free.
        ref = 0;
    }
}

// Layout passes pieces_ to the table function, which writes its results back into the pieces: new
// rectangles, kImageCallerDib as source, and DIBs in the image slots. The tests read the member
// pieces afterwards and then free the new images.
class StripTest : public CoreTest {
protected:
    int Layout(int mode, const RECT& target) {
        StripLayout layout = {nullptr, &target, mode, &pieces_};
        return table().Picture_LayoutStrip(&layout);
    }
    void FreeAll() {
        for (PictureDesc* piece : {&single_, &middle_, &overlay_, &start_, &end_}) FreeImages(*piece);
    }
    void WithCaps() {
        pieces_.startCap = &start_;
        pieces_.endCap = &end_;
    }

    PictureDesc single_ = Piece(20, 10, 10, 3);
    PictureDesc middle_ = Piece(50, 10, 20);
    PictureDesc overlay_ = Piece(10, 10, 30, 2);
    PictureDesc start_ = Piece(16, 16, 40);
    PictureDesc end_ = Piece(8, 16, 50);
    // The caps start out null, so a strip has none until WithCaps links them in.
    StripPieces pieces_ = {&single_, {}, &middle_, &overlay_, nullptr, nullptr};
};

TEST_F(StripTest, OnePieceFillsTheTarget) {
    // The piece goes from 20 x 10 to 40 x 30, twice as wide but three times as high: a single
    // piece is stretched to the target without keeping its proportions.
    ASSERT_EQ(Layout(kStripSingle, {100, 50, 140, 80}), 1);
    ExpectRect(single_, {100, 50, 140, 80});
    EXPECT_EQ(single_.source, kImageCallerDib);
    for (int i = 0; i < 3; ++i) ExpectDib(single_.images[i], 40, 30, FakeResourceColour(10 + i));
    EXPECT_EQ(single_.images[3], ImageRef{0});
    FreeAll();
}

TEST_F(StripTest, HorizontalStripWithCaps) {
    WithCaps();
    ASSERT_EQ(Layout(kStripHorizontal, {10, 20, 210, 52}), 1);
    // Caps fitted to the height 32 (16 x 16 -> 32 x 32, 8 x 16 -> 16 x 32),
    // the middle stretched over the rest, the overlay fitted to the height.
    ExpectRect(start_, {10, 20, 42, 52});
    // The middle lies between the caps, from 10 + 32 = 42 to 210 - 16 = 194. Its image must
    // therefore be 152 wide.
    ExpectRect(middle_, {42, 20, 194, 52});
    // The overlay starts where the middle does. Its 10 x 10 becomes 32 x 32, so it ends at 42 + 32
    // = 74.
    ExpectRect(overlay_, {42, 20, 74, 52});
    ExpectRect(end_, {194, 20, 210, 52});
    ExpectDib(start_.images[0], 32, 32, FakeResourceColour(40));
    ExpectDib(middle_.images[0], 152, 32, FakeResourceColour(20));
    ExpectDib(overlay_.images[1], 32, 32, FakeResourceColour(31));
    ExpectDib(end_.images[0], 16, 32, FakeResourceColour(50));
    FreeAll();
}

TEST_F(StripTest, HorizontalStripWithoutCaps) {
    ASSERT_EQ(Layout(kStripHorizontal, {0, 0, 100, 20}), 1);
    ExpectRect(middle_, {0, 0, 100, 20});
    // Fitted to the height 20, the square overlay becomes 20 x 20 and does not stretch along the
    // strip as the middle does.
    ExpectRect(overlay_, {0, 0, 20, 20});
    EXPECT_EQ(start_.source, kImageResource);  // untouched
    FreeAll();
}

TEST_F(StripTest, VerticalStripWithCaps) {
    WithCaps();
    ASSERT_EQ(Layout(kStripVertical, {5, 6, 37, 206}), 1);
    // Width 32: caps 32 x 32 and 32 x 64, middle 32 x 104, overlay 32 x 32.
    ExpectRect(start_, {5, 6, 37, 38});
    // The start cap ends at 6 + 32 = 38. The end cap, 8 x 16 enlarged four times, is 64 high and
    // starts at 206 - 64 = 142.
    ExpectRect(middle_, {5, 38, 37, 142});
    ExpectRect(overlay_, {5, 38, 37, 70});
    ExpectRect(end_, {5, 142, 37, 206});
    ExpectDib(end_.images[0], 32, 64, FakeResourceColour(50));
    FreeAll();
}

TEST_F(StripTest, PolygonsAndRoundRectanglesAreFitted) {
    POINT points[] = {{10, 10}, {20, 10}, {10, 30}};
    single_.shape = {};
    single_.shape.kind = kShapePolygon;
    single_.shape.polygon.count = 3;
    single_.shape.polygon.points = points;
    ASSERT_EQ(Layout(kStripSingle, {100, 100, 130, 140}), 1);
    // Box 10 x 20 -> 30 x 40, moved to the target's corner.
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[0].y, 100);
    EXPECT_EQ(points[1].x, 130);
    EXPECT_EQ(points[2].y, 140);
    ExpectDib(single_.images[0], 30, 40, FakeResourceColour(10));
    FreeAll();

    PictureDesc round = Piece(10, 20, 60);
    round.shape.kind = kShapeRoundRect;
    round.shape.cornerWidth = 4;
    round.shape.cornerHeight = 6;
    pieces_.single = &round;
    ASSERT_EQ(Layout(kStripSingle, {0, 0, 20, 30}), 1);
    // Corners scale with their axis: 4 x 20 / 10 = 8 across and 6 x 30 / 20 = 9 down.
    EXPECT_EQ(round.shape.cornerWidth, 8);
    EXPECT_EQ(round.shape.cornerHeight, 9);
    // This piece is local and unknown to FreeAll, so its images are freed here.
    FreeImages(round);
}

TEST_F(StripTest, CallersImagesStayTheCallers) {
    HGLOBAL dib = MakeDib(4, 4, RGB(3, 4, 5));
    single_.source = kImageCallerDib;
    // The source applies to every slot of a piece, so the resource ids have to go before a DIB
    // handle is put in.
    std::memset(single_.images, 0, sizeof single_.images);
    single_.images[0] = reinterpret_cast<ImageRef>(dib);
    ASSERT_EQ(Layout(kStripSingle, {0, 0, 8, 8}), 1);
    // The slot now holds a new DIB, while the one passed in stays valid and remains the test's to
    // free. FreeAll releases just the new one.
    EXPECT_NE(single_.images[0], reinterpret_cast<ImageRef>(dib));
    ExpectDib(single_.images[0], 8, 8, RGB(3, 4, 5));
    EXPECT_TRUE(IsReadableDib(dib));
    FreeAll();
    GlobalFree(dib);
}

TEST_F(StripTest, AFailedScalingAtAnyCallLeavesThePiecesAsGivenAndNothingMade) {
    // Mode 6 with caps scales 1 + 1 + 1 + 2 images: fail each in turn.
    for (int failAt = 1; failAt <= 5; ++failAt) {
        // A failed layout must leave the pieces as they were, so each round can start from the
        // same members without restoring them.
        PictureDesc before[] = {middle_, overlay_, start_, end_};
        WithCaps();
        fakes_.Service().Reset();
        fakes_.Service().failScaleDibAt = failAt;
        EXPECT_EQ(Layout(kStripHorizontal, {10, 20, 210, 52}), 0) << failAt;
        PictureDesc* after[] = {&middle_, &overlay_, &start_, &end_};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(std::memcmp(&before[i], after[i], sizeof before[i]), 0) << failAt << " piece " << i;
        }
        // When the fifth scaling fails, four images have been made already; none of them may be
        // left behind.
        EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << failAt;
    }
    // The call count runs on from the last round, so the failure is set relative to it. The second
    // scaling from here fails, when one of the single piece's three images has been made.
    fakes_.Service().failScaleDibAt = fakes_.Service().scaleDibCalls + 2;
    EXPECT_EQ(Layout(kStripSingle, {0, 0, 10, 10}), 0);
    EXPECT_EQ(single_.source, kImageResource);
    EXPECT_EQ(fakes_.Service().LiveDibs(), 0);
}

TEST_F(StripTest, AFailedAllocationAtAnyStepLeavesThePiecesAsGivenAndNoImage) {
    WithCaps();
    // Images from resources, and from files, whose paths take memory too.
    const std::string folder = TempFolder();
    std::string files[4];
    for (int i = 0; i < 4; ++i) {
        files[i] = folder + "\\piece" + std::to_string(i) + ".bmp";
        WriteBmp(files[i], 16, 16, RGB(10 * i, 20, 30));
    }
    PictureDesc* pieces[] = {&middle_, &overlay_, &start_, &end_};
    for (bool fromFiles : {false, true}) {
        if (fromFiles) {
            for (int i = 0; i < 4; ++i) {
                pieces[i]->source = kImageFile;
                // The slots hold pointers into the strings in files, so those strings must stay
                // unchanged and alive until the last layout.
                pieces[i]->images[0] = reinterpret_cast<ImageRef>(files[i].c_str());
                // The overlay keeps two images: the second file fails after the first was made.
                pieces[i]->images[1] = pieces[i] == &overlay_ ? reinterpret_cast<ImageRef>(files[0].c_str()) : 0;
            }
        }
        const PictureDesc given[] = {middle_, overlay_, start_, end_};
        const RECT target = {10, 20, 210, 52};
        StripLayout layout = {nullptr, &target, kStripHorizontal, &pieces_};
        FailingHeap heap(GetModuleHandleA(nullptr));
        int answer = 0;
        SweepAllocations(
            heap, [&] { answer = table().Picture_LayoutStrip(&layout); },
            [&](long n) {
                // After a success the pieces hold new DIBs. They are freed first and the given
                // values put back afterwards, because FreeAll zeroes the slots; the checks below
                // then hold for failed and successful attempts alike.
                if (answer) {
                    FreeAll();
                    for (int i = 0; i < 4; ++i) *pieces[i] = given[i];
                }
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(std::memcmp(pieces[i], &given[i], sizeof given[i]), 0) << fromFiles << " " << n;
                }
                EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "files " << fromFiles << ", allocation " << n;
            });
        // The last attempt of the sweep has to succeed, otherwise the failures before it would
        // prove little.
        EXPECT_EQ(answer, 1) << fromFiles;
    }
    // The files go first, since a folder that is not empty cannot be removed.
    for (const std::string& file : files) DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(StripTest, BadLayoutsAnswerZeroAndChangeNothing) {
    PictureDesc before = middle_;
    EXPECT_EQ(table().Picture_LayoutStrip(nullptr), 0);
    StripLayout noTarget = {nullptr, nullptr, kStripHorizontal, &pieces_};
    EXPECT_EQ(table().Picture_LayoutStrip(&noTarget), 0);
    EXPECT_EQ(Layout(kStripHorizontal, {10, 10, 10, 40}), 0);  // no width
    EXPECT_EQ(Layout(kStripVertical, {10, 40, 30, 20}), 0);    // upside down
    EXPECT_EQ(Layout(3, {0, 0, 10, 10}), 0);
    pieces_.endCap = &end_;  // an end cap without start cap
    EXPECT_EQ(Layout(kStripHorizontal, {0, 0, 100, 10}), 0);
    pieces_.endCap = nullptr;
    WithCaps();  // caps wider than the target leave the middle no room
    // At height 32 the caps need 32 + 16 = 48 pixels, more than the 40 there are.
    EXPECT_EQ(Layout(kStripHorizontal, {0, 0, 40, 32}), 0);
    pieces_.startCap = pieces_.endCap = nullptr;
    middle_.shape.rect.right = middle_.shape.rect.left;  // a piece without area
    EXPECT_EQ(Layout(kStripHorizontal, {0, 0, 100, 10}), 0);
    // Each fault is undone before the next is set, so that every zero has a single cause. The
    // final comparison then shows that the layout itself changed nothing in the piece.
    middle_.shape.rect = before.shape.rect;
    middle_.shape.kind = 5;
    EXPECT_EQ(Layout(kStripHorizontal, {0, 0, 100, 10}), 0);
    middle_.shape.kind = before.shape.kind;
    EXPECT_EQ(std::memcmp(&before, &middle_, sizeof before), 0);
    EXPECT_EQ(fakes_.Service().LiveDibs(), 0);
}

}  // namespace
}  // namespace bracken::testing
