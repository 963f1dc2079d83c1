// Our image-view control: shows one packed-DIB page (never copied into its
// care nor freed by it) at a zoom, scrolls it, draws a rubber-band
// selection or pans, and hands out the events the page viewer uses.
//
// Display copy: every assignment of the page, and every zoom that changes
// the drawn size below 100 %, builds a display copy (the page at the zoom,
// or the page itself above 100 %), lets DisplayDIBChanged replace it (the
// brightness and rotation previews), and converts it once for painting. A
// repaint only copies the visible part of that converted image.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <functional>

#include "docketeer/workspace/viewer/page_state.h"

namespace docketeer::workspace::viewer {

class ImageView : public QAbstractScrollArea, public PageView {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // ---- hDIB -----------------------------------------------------------------
    DibHandle hDIB() const { return dib_; }
    /// Shows `dib` (null: nothing). Every assignment rebuilds the display
    /// copy; a page of another size starts at the top left.
    void setHDIB(DibHandle dib);

    // ---- Zoom and scrolling ------------------------------------------------------
    double zoom() const { return zoom_; }
    /// Clamped to 2 .. 10000 %.
    void setZoom(double percent);
    int ScrollPositionX() const;
    int ScrollPositionY() const;
    void SetScrollPosition(int x, int y);
    /// 0 whole page, 1 width, 2 height.
    void fitTo(int mode);
    int ImageWidth() const { return width_; }
    int ImageHeight() const { return height_; }
    int ImageScaleWidth() const;
    int ImageScaleHeight() const;
    /// Where the page's top-left corner is drawn in the viewport: a page
    /// smaller than the view is centred at max(0, (client - scaled) div 2).
    QPoint PageOrigin() const;

    // ---- Selection --------------------------------------------------------------
    bool SelectionRect() const { return selectionOn_; }
    /// On: a left drag draws a rectangle; off: a left drag pans. Turning it
    /// off erases a drawn rectangle.
    void SetSelectionRect(bool on);

    /// The display copy by reference: the handler may free it and put a new
    /// image in its place, which is then drawn.
    std::function<void(DibHandle& display)> onDisplayDibChanged;
    /// The display copy as drawn (for tests and benchmarks).
    DibHandle DisplayDib() const { return display_; }
    /// Paints the visible part of the page as a repaint of `area` would.
    void PaintTo(QPainter& p, const QRect& area);

    // ---- PageView ---------------------------------------------------------------
    DibHandle Image() const override { return dib_; }
    void SetImage(DibHandle dib) override { setHDIB(dib); }
    double Zoom() const override { return zoom_; }
    void SetZoom(double percent) override { setZoom(percent); }
    int ScrollX() const override { return ScrollPositionX(); }
    int ScrollY() const override { return ScrollPositionY(); }
    void SetScroll(int x, int y) override { SetScrollPosition(x, y); }
    void FitTo(int mode) override { fitTo(mode); }
    void ClearSelection() override;

signals:
    /// A rectangle drawn, in page pixels (row 0 on top).
    void SelectionDrawn(int left, int top, int right, int bottom);
    void AfterDraw(QPainter* painter);
    void KeyDown(QKeyEvent* e);
    void MouseMoved(QMouseEvent* e);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void RebuildDisplay();
    void UpdateScrollBars();
    QPoint ToPage(const QPoint& viewportPos) const;
    QPoint ToViewport(const QPoint& pagePos) const;

    DibHandle dib_ = nullptr;      // shown, not owned
    DibHandle display_ = nullptr;  // owned
    QImage displayImage_;
    int width_ = 0, height_ = 0;
    double zoom_ = 100;
    bool selectionOn_ = true;
    bool dragging_ = false;
    bool haveRect_ = false;
    QPoint dragStart_, dragEnd_;  // page pixels while selecting; viewport while panning
    QPoint panScroll_;
};

}  // namespace docketeer::workspace::viewer
