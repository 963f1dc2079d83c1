/*
 * Shows the page list model as a scrollable field of thumbnails with captions. The model holds
 * items, selection, layout and scroll position; the widget feeds it the viewport's size and scroll
 * values, paints what it answers, and turns mouse and keys into selection changes. Model changes
 * come back through observer calls that repaint or rebuild. Thumbnails are made on demand while
 * painting, and tried_ keeps one that failed from being made again at every paint.
 */
#include "docketeer/workspace/mainwindow/page_list_widget.h"

#include "docketeer/workspace/pagecmds/page_rules.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <iterator>
#include <utility>

namespace docketeer::workspace::mainwindow {

namespace {
// The range mark of a bookmark's pages: a bar left of the thumbnail.
constexpr int kRangeMarkWidthPx = 6;
// Mark and gap together reach 9 pixels left of the icon; ItemChanged has to repaint that strip as
// well.
constexpr int kRangeMarkGapPx = 3;
}  // namespace

PageListWidget::PageListWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

PageListWidget::~PageListWidget() {
    // The model may live longer than the widget and must not keep calling it.
    if (model_) model_->SetObserver(nullptr);
}

// The old model is released before the new one gets this observer. Geometry goes in first, so that
// Reset computes the scroll range from the current viewport and caption height. Null is accepted
// and leaves an empty list.
void PageListWidget::SetModel(pagelist::PageListModel* model) {
    if (model_) model_->SetObserver(nullptr);
    model_ = model;
    if (model_) model_->SetObserver(this);
    SyncGeometry();
    Reset();
}

void PageListWidget::SetDimmed(std::vector<bool> items) {
    if (items == dimmed_) return;
    dimmed_ = std::move(items);
    viewport()->update();
}

int PageListWidget::CaptionHeight() const { return fontMetrics().height() + 4; }

// Copies viewport size, caption height and scroll position into the model, whose IconRect answers
// are then used as viewport coordinates.
void PageListWidget::SyncGeometry() {
    if (!model_) return;
    model_->SetClientSize(viewport()->width(), viewport()->height());
    model_->SetCaptionHeight(CaptionHeight());
    model_->SetScroll({horizontalScrollBar()->value(), verticalScrollBar()->value()});
}

// Finds the far edges of all items and lets the bars cover what does not fit: content 1000 wide in
// a viewport of 800 gives a range of 0 to 200. Content that fits gives 0 to 0.
void PageListWidget::UpdateScrollRange() {
    if (!model_) return;
    int right = 0, bottom = 0;
    for (int i = 0; i < model_->Count(); ++i) {
        const pagelist::Point p = model_->Item(i).Position;
        right = std::max(right, p.x + model_->IconWidth());
        bottom = std::max(bottom, p.y + model_->IconHeight() + CaptionHeight());
    }
    horizontalScrollBar()->setRange(0, std::max(0, right - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, bottom - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, model_->IconHeight() / 4));
    // A smaller range may have clamped the bars' values, so the model is told the position again.
    SyncGeometry();
}

void PageListWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRange();
}

// Repaints the whole viewport at the new position; no pixels are shifted.
void PageListWidget::scrollContentsBy(int, int) {
    SyncGeometry();
    viewport()->update();
}

// Searches from the last item back, so where items overlap the one painted on top wins. The
// caption belongs to its item; right and bottom edges are exclusive. Gives -1 when nothing is hit.
int PageListWidget::ItemAt(const QPoint& pos) const {
    if (!model_) return -1;
    for (int i = model_->Count() - 1; i >= 0; --i) {
        const pagelist::Rect r = model_->IconRect(i);
        if (pos.x() >= r.left && pos.x() < r.right && pos.y() >= r.top && pos.y() < r.bottom + CaptionHeight())
            return i;
    }
    return -1;
}

void PageListWidget::paintEvent(QPaintEvent*) {
    if (!model_) return;
    SyncGeometry();
    QPainter p(viewport());
    const int h = viewport()->height();
    const int captionH = CaptionHeight();
    // Thumbnails are made for the items in view only; making one may
    // change the image list, so the items are painted afterwards.
    if (drawItem && model_->CustomDrawAttached()) {
        for (int i = 0; i < model_->Count(); ++i) {
            const pagelist::Rect r = model_->IconRect(i);
            if (r.bottom <= 0 || r.top >= h) continue;
            if (model_->Item(i).ImageIndex != pagelist::kImageNone) continue;
            // Items may have been added since the last Reset; the flags grow to match before they
            // are indexed.
            if (tried_.size() < static_cast<size_t>(model_->Count())) tried_.resize(model_->Count(), false);
            if (tried_[i]) continue;
            // Marked before the attempt, so an item whose picture can't be made is not tried again
            // at each paint.
            tried_[i] = true;
            // Lets ItemChanged recognise changes made by this very call and leave the tried mark
            // alone; otherwise a failing item would ask for its picture endlessly.
            drawing_ = i;
            drawItem(i);
            drawing_ = -1;
        }
    }
    const QPalette& pal = palette();
    for (int i = 0; i < model_->Count(); ++i) {
        const pagelist::Rect r = model_->IconRect(i);
        // Unlike the pass above, this one counts the caption: an item whose icon has scrolled off
        // the top may still show its text.
        if (r.bottom + captionH <= 0 || r.top >= h) continue;
        const pagelist::PageItem& it = model_->Item(i);
        QRect icon(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (it.ImageIndex >= 0 && it.ImageIndex < model_->ImageCount()) {
            const pagelist::Bitmap& b = model_->Image(it.ImageIndex);
            // Wraps the model's pixels without copying them, four bytes each, so the image must
            // not outlive this step.
            QImage img(reinterpret_cast<const uchar*>(b.pixels.data()), b.width, b.height, b.width * 4,
                       QImage::Format_RGB32);
            if (IsDimmed(i)) {
                // Dimming writes into the pixels; a copy keeps the stored thumbnail undimmed for
                // when the cut ends.
                img = img.copy();
                const QRgb window = pal.window().color().rgb() & 0xFFFFFF;
                pagecmds::DimThumbnail(img.bits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()),
                                       window);
            }
            p.drawImage(icon.topLeft(), img);
        } else {
            // No picture, or an index beyond the image list: a grey box holds the place.
            p.fillRect(icon, QColor(0xA0, 0xA0, 0xA4));
        }
        if (it.StateIndex == pagelist::kStateRangeMark)
            p.fillRect(
                QRect(icon.left() - kRangeMarkGapPx - kRangeMarkWidthPx, icon.top(), kRangeMarkWidthPx, icon.height()),
                QColor(0x30, 0x80, 0xE0));
        // QRect's bottom() is the last row inside: an icon at 10 with height 100 ends at 109, and
        // the caption starts at 110.
        QRect caption(icon.left(), icon.bottom() + 1, icon.width(), captionH);
        if (it.Selected) {
            p.fillRect(caption, pal.highlight());
            p.setPen(QPen(pal.highlight().color(), 2));
            p.drawRect(icon.adjusted(-1, -1, 0, 0));
            p.setPen(pal.highlightedText().color());
        } else {
            p.setPen(pal.text().color());
        }
        p.drawText(caption, Qt::AlignCenter, QString::fromStdString(it.Caption));
        if (i == focused_ && hasFocus()) {
            p.setPen(QPen(pal.text().color(), 1, Qt::DotLine));
            // An outline drawn with a one-pixel pen is a pixel wider and higher than its
            // rectangle, so it is shrunk to stay within the caption.
            p.drawRect(caption.adjusted(0, 0, -1, -1));
        }
    }
}

// A plain click selects one item, Ctrl toggles one, and Shift selects the range from the anchor.
// SelectionChanged is sent after EndUpdate, even if the selection came out the same.
void PageListWidget::mousePressEvent(QMouseEvent* e) {
    if (!model_ || e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const int hit = ItemAt(e->position().toPoint());
    const Qt::KeyboardModifiers mods = e->modifiers();
    model_->BeginUpdate();
    if (hit < 0) {
        // A click beside the items clears the selection, but with Ctrl held it is kept.
        if (!(mods & Qt::ControlModifier)) model_->ClearSelection();
    } else if (mods & Qt::ControlModifier) {
        model_->SetSelected(hit, !model_->Item(hit).Selected);
        anchor_ = hit;
    } else if ((mods & Qt::ShiftModifier) && anchor_ >= 0 && anchor_ < model_->Count()) {
        model_->ClearSelection();
        // The anchor stays put, so further Shift clicks span from the same item: anchor 5 and a
        // click on 2 select 2 to 5. Without a valid anchor the click counts as a plain one.
        for (int i = std::min(anchor_, hit); i <= std::max(anchor_, hit); ++i) model_->SetSelected(i, true);
    } else {
        model_->ClearSelection();
        model_->SetSelected(hit, true);
        anchor_ = hit;
    }
    if (hit >= 0) focused_ = hit;
    model_->EndUpdate();
    emit SelectionChanged();
}

void PageListWidget::keyPressEvent(QKeyEvent* e) {
    static const std::pair<int, pagelist::ListKey> kKeys[] = {
        {Qt::Key_Home, pagelist::ListKey::kHome},     {Qt::Key_End, pagelist::ListKey::kEnd},
        {Qt::Key_Left, pagelist::ListKey::kLeft},     {Qt::Key_Right, pagelist::ListKey::kRight},
        {Qt::Key_Up, pagelist::ListKey::kUp},         {Qt::Key_Down, pagelist::ListKey::kDown},
        {Qt::Key_PageUp, pagelist::ListKey::kPageUp}, {Qt::Key_PageDown, pagelist::ListKey::kPageDown},
    };
    const auto* k =
        std::find_if(std::begin(kKeys), std::end(kKeys), [e](const auto& p) { return p.first == e->key(); });
    // Keys outside the table, or any key on an empty list, go to the base class.
    if (!model_ || model_->Count() == 0 || k == std::end(kKeys)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Shift extends the selection from the anchor, Ctrl moves the focus alone.
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool focusOnly = mods & Qt::ControlModifier;
    // The model works out the target and changes the selection; the widget only keeps the focus
    // and anchor it answers.
    const pagelist::ListCursor at =
        model_->PressKey(k->second, {focused_, anchor_}, mods & Qt::ShiftModifier, focusOnly);
    focused_ = at.focus;
    anchor_ = at.anchor;
    viewport()->update();
    e->accept();
    if (!focusOnly) emit SelectionChanged();
}

void PageListWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    const int hit = ItemAt(e->position().toPoint());
    if (hit >= 0) emit ItemActivated(hit);
}

// Forgets which thumbnails were tried, drops a focus or anchor beyond the new end, and rebuilds
// the scroll range. Listeners hear of it last, when the widget is consistent again.
void PageListWidget::Reset() {
    tried_.assign(model_ ? model_->Count() : 0, false);
    if (model_ && focused_ >= model_->Count()) focused_ = -1;
    if (model_ && anchor_ >= model_->Count()) anchor_ = -1;
    UpdateScrollRange();
    viewport()->update();
    emit ListChanged();
}

// Indexes shift when items come or go, so the per-item marks can't be kept and everything is
// rebuilt.
void PageListWidget::ItemsInserted(int, int) { Reset(); }
void PageListWidget::ItemsRemoved(int, int) { Reset(); }

void PageListWidget::ItemChanged(int index) {
    if (!model_) return;
    // Another item that lost its picture (a full image list starts again)
    // gets a new one when next painted.
    if (index != drawing_ && static_cast<size_t>(index) < tried_.size() &&
        model_->Item(index).ImageIndex == pagelist::kImageNone)
        tried_[index] = false;
    // The repaint covers the range-mark strip left of the icon too, so a
    // mark that comes or goes shows at once.
    const pagelist::Rect r = model_->IconRect(index);
    // One pixel more than the strip itself: an icon at 100 is repainted from 100 - 3 - 6 - 1 = 90.
    const int left = r.left - kRangeMarkGapPx - kRangeMarkWidthPx - 1;
    viewport()->update(QRect(left, r.top - 2, r.right + 2 - left, r.bottom - r.top + CaptionHeight() + 4));
}

void PageListWidget::MakeVisible(int) {
    if (!model_) return;
    // The model has worked out where to scroll; the range update reads the
    // scroll bar back into the model, so its wish is taken first.
    const int wanted = model_->Scroll().y;
    UpdateScrollRange();
    verticalScrollBar()->setValue(wanted);
    // Setting an unchanged value scrolls nothing and so syncs nothing; the model must get the
    // bar's real position in that case too.
    SyncGeometry();
}

void PageListWidget::Invalidate() { viewport()->update(); }

}  // namespace docketeer::workspace::mainwindow
