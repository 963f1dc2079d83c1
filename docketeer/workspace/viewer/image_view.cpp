/*
 * Shows one page with zoom, scrolling, panning and a selection rectangle. setHDIB borrows the
 * page, RebuildDisplay derives an owned copy from it at the drawn size, and PaintTo draws the
 * visible part of that copy. Size, zoom and scroll position are shared by the painting and by
 * ToPage and ToViewport, which convert between page pixels and viewport pixels. Mouse drags either
 * move the scroll bars or set the rectangle, which is kept in page pixels so that it follows zoom
 * and scrolling.
 */
#include "docketeer/workspace/viewer/image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "docketeer/workspace/viewer/dib_qimage.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::workspace::viewer {

namespace {

// Copies the whole global block, header and palette included; the caller frees the copy. Null when
// no memory is left.
DibHandle CopyOf(DibHandle dib) {
    const SIZE_T n = GlobalSize(dib);
    DibHandle copy = GlobalAlloc(GMEM_MOVEABLE, n);
    if (copy == nullptr) return nullptr;
    platform::ScopedGlobalLock from(dib), to(copy);
    std::memcpy(to.get(), from.get(), n);
    return copy;
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(true);
    // Moves are reported without a pressed button too, which MouseMoved relies on.
    viewport()->setMouseTracking(true);
}

// The display copy alone is freed; dib_ belongs to whoever passed it to setHDIB.
ImageView::~ImageView() {
    if (display_) GlobalFree(display_);
}

// The handle must stay valid until another one is set, since a later zoom reads it again. A page
// of the same size keeps the scroll position and the selection, so a processed page can replace
// its source without the view jumping.
void ImageView::setHDIB(DibHandle dib) {
    // A page that cannot be read shows as none.
    const auto shape = platform::ReadDibShape(dib);
    if (!shape) dib = nullptr;
    const int w = shape ? shape->width : 0, h = shape ? shape->height : 0;
    const bool resized = w != width_ || h != height_;
    dib_ = dib;
    width_ = w;
    height_ = h;
    if (resized) {
        haveRect_ = false;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    RebuildDisplay();
    UpdateScrollBars();
    viewport()->update();
}

void ImageView::RebuildDisplay() {
    if (display_) GlobalFree(display_);
    display_ = nullptr;
    displayImage_ = QImage();
    if (dib_ == nullptr) return;
    // Above 100 % the copy stays at page size and PaintTo enlarges it. At 25 % a page 2480 pixels
    // wide gets a copy of 620; the lower bound of 1 keeps a tiny page from vanishing.
    const double s = std::min(zoom_ / 100.0, 1.0);
    if (s < 1.0) {
        // Below 100 % the copy is the page at its drawn size: 1-bit pages
        // come out grey, so small text stays readable.
        display_ = Thumbnail(dib_, std::max(1, static_cast<int>(std::lround(width_ * s))),
                             std::max(1, static_cast<int>(std::lround(height_ * s))));
    }
    // Reached at 100 % and above, and also when the thumbnail could not be made.
    if (display_ == nullptr) display_ = CopyOf(dib_);
    // The hook runs before the QImage is built, so what it changes in the copy is what gets drawn,
    // while the page itself keeps its pixels.
    if (onDisplayDibChanged && display_) onDisplayDibChanged(display_);
    displayImage_ = DibToQImage(display_);
}

void ImageView::setZoom(double percent) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == zoom_) return;
    // Keep the point in the middle of the view where it is.
    const QPoint mid(viewport()->width() / 2, viewport()->height() / 2);
    // Must be taken before zoom_ changes, as ToPage uses the current zoom.
    const QPoint page = ToPage(mid);
    const double oldDrawn = std::min(zoom_, 100.0);
    zoom_ = percent;
    // The copy depends on the zoom up to 100 % only: going from 150 to 300 keeps it, going from 50
    // to 150 rebuilds it.
    if (dib_ && (std::min(zoom_, 100.0) != oldDrawn || display_ == nullptr)) RebuildDisplay();
    // The new ranges come first, because a scroll bar clamps its value to the range it has. For
    // page x 1000 at 50 % in a view 800 wide, the value set below is 500 - 400 = 100.
    UpdateScrollBars();
    if (dib_) {
        horizontalScrollBar()->setValue(static_cast<int>(std::lround(page.x() * zoom_ / 100.0)) - mid.x());
        verticalScrollBar()->setValue(static_cast<int>(std::lround(page.y() * zoom_ / 100.0)) - mid.y());
    }
    viewport()->update();
}

int ImageView::ImageScaleWidth() const { return static_cast<int>(std::lround(width_ * zoom_ / 100.0)); }
int ImageView::ImageScaleHeight() const { return static_cast<int>(std::lround(height_ * zoom_ / 100.0)); }
int ImageView::ScrollPositionX() const { return horizontalScrollBar()->value(); }
int ImageView::ScrollPositionY() const { return verticalScrollBar()->value(); }

void ImageView::SetScrollPosition(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

// Mode 1 fits the width, 2 the height, others the whole page. A page of 1600 x 2400 in a view of
// 800 x 600 gives 50 and 25, so the whole page fits at 25 %. setZoom may still clamp the result.
void ImageView::fitTo(int mode) {
    if (width_ <= 0 || height_ <= 0) return;
    const double zw = viewport()->width() * 100.0 / width_;
    const double zh = viewport()->height() * 100.0 / height_;
    setZoom(mode == 1 ? zw : mode == 2 ? zh : std::min(zw, zh));
    SetScrollPosition(0, 0);
}

// Centres a page smaller than the view: 620 drawn pixels in 800 leave 90 on the left. A larger
// page starts at 0 and is moved by the scroll bars instead.
QPoint ImageView::PageOrigin() const {
    return {std::max(0, (viewport()->width() - ImageScaleWidth()) / 2),
            std::max(0, (viewport()->height() - ImageScaleHeight()) / 2)};
}

// floor keeps points left of or above the page negative instead of pulling them to 0. The result
// may lie outside the page; callers clamp where it matters.
QPoint ImageView::ToPage(const QPoint& p) const {
    const QPoint o = PageOrigin();
    const double f = 100.0 / zoom_;
    return {static_cast<int>(std::floor((p.x() - o.x() + ScrollPositionX()) * f)),
            static_cast<int>(std::floor((p.y() - o.y() + ScrollPositionY()) * f))};
}

// Inverse of ToPage up to rounding: at 200 %, with no offset or scroll, viewport x 401 is page
// pixel 200, which maps back to 400.
QPoint ImageView::ToViewport(const QPoint& p) const {
    const QPoint o = PageOrigin();
    const double f = zoom_ / 100.0;
    return {static_cast<int>(std::lround(p.x() * f)) + o.x() - ScrollPositionX(),
            static_cast<int>(std::lround(p.y() * f)) + o.y() - ScrollPositionY()};
}

// Must run after a change of page size, zoom or viewport size. A page that fits gets the range 0
// to 0, which also resets its scroll value.
void ImageView::UpdateScrollBars() {
    const int sw = ImageScaleWidth(), sh = ImageScaleHeight();
    horizontalScrollBar()->setRange(0, std::max(0, sw - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, sh - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void ImageView::SetSelectionRect(bool on) {
    selectionOn_ = on;
    if (!on) {
        haveRect_ = false;
        viewport()->update();
    }
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void ImageView::ClearSelection() {
    if (!selectionOn_) return;
    // Switching off drops the rectangle, switching on again restores the mode and its cursor.
    SetSelectionRect(false);
    SetSelectionRect(true);
}

void ImageView::PaintTo(QPainter& p, const QRect& area) {
    if (displayImage_.isNull()) return;
    const QPoint o = PageOrigin();
    const QRect page(o.x() - ScrollPositionX(), o.y() - ScrollPositionY(), ImageScaleWidth(), ImageScaleHeight());
    const QRect target = page.intersected(area);
    // Past this point the page's drawn width and height are above zero, so the divisions below are
    // defined.
    if (target.isEmpty()) return;
    // Display pixels per screen pixel: 1 up to 100 %, less above.
    const double fx = static_cast<double>(displayImage_.width()) / page.width();
    const double fy = static_cast<double>(displayImage_.height()) / page.height();
    // Maps the visible part back into the copy: at 200 % a copy 1000 wide is drawn 2000 wide, so
    // fx is 0.5 and 400 screen pixels take 200 from the copy.
    const QRectF source((target.x() - page.x()) * fx, (target.y() - page.y()) * fy, target.width() * fx,
                        target.height() * fy);
    p.drawImage(QRectF(target), displayImage_, source);
}

void ImageView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect area = e->rect();
    PaintTo(p, area);
    if (haveRect_ && selectionOn_) {
        const QRect r = QRect(ToViewport(dragStart_), ToViewport(dragEnd_)).normalized();
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
    // Emitted while the painter is still active, so listeners draw over the page and the
    // rectangle.
    emit AfterDraw(&p);
}

void ImageView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void ImageView::scrollContentsBy(int, int) { viewport()->update(); }

void ImageView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dib_ == nullptr) return QAbstractScrollArea::mousePressEvent(e);
    dragging_ = true;
    if (selectionOn_) {
        // In selection mode the drag points are page pixels; when panning, dragStart_ is a
        // viewport point, because the page moves under the mouse.
        dragStart_ = dragEnd_ = ToPage(e->position().toPoint());
        haveRect_ = true;
    } else {
        dragStart_ = e->position().toPoint();
        panScroll_ = QPoint(ScrollPositionX(), ScrollPositionY());
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    viewport()->update();
}

void ImageView::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMoved(e);
    if (!dragging_) return;
    if (selectionOn_) {
        dragEnd_ = ToPage(e->position().toPoint());
    } else {
        const QPoint d = e->position().toPoint() - dragStart_;
        // Measured from the press, not from the last move, so rounding does not add up: pressed at
        // x 300 with scroll 50, a move to 280 scrolls to 70.
        SetScrollPosition(panScroll_.x() - d.x(), panScroll_.y() - d.y());
    }
    viewport()->update();
}

void ImageView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
    dragging_ = false;
    if (!selectionOn_) {
        viewport()->setCursor(Qt::OpenHandCursor);
        return;
    }
    dragEnd_ = ToPage(e->position().toPoint());
    // The page's width and height are allowed as edges, so a selection can reach the last pixel.
    // On a page 1000 wide, a drag from 1200 to 900 gives left 900 and right 1000.
    auto clampX = [&](int x) { return std::clamp(x, 0, width_); };
    auto clampY = [&](int y) { return std::clamp(y, 0, height_); };
    const int l = clampX(std::min(dragStart_.x(), dragEnd_.x())), r = clampX(std::max(dragStart_.x(), dragEnd_.x()));
    const int t = clampY(std::min(dragStart_.y(), dragEnd_.y())), b = clampY(std::max(dragStart_.y(), dragEnd_.y()));
    // A plain click gives no area and removes the rectangle; the signal is still sent, with equal
    // edges, so listeners hear of that too.
    haveRect_ = r > l && b > t;
    viewport()->update();
    emit SelectionDrawn(l, t, r, b);
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit DoubleClicked();
}

void ImageView::keyPressEvent(QKeyEvent* e) {
    // Key events arrive accepted. Ignoring first makes it visible whether a KeyDown listener took
    // the key; if none did, the scroll area handles it.
    e->ignore();
    emit KeyDown(e);
    if (!e->isAccepted()) QAbstractScrollArea::keyPressEvent(e);
}

}  // namespace docketeer::workspace::viewer
