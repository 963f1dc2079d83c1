// The magnifier window: a borderless, half-transparent tool window on top of
// the others, 240 x 240 around its 236 x 236 picture, that the mouse passes
// through (the list under it keeps the mouse while the button is held).
#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>

#include "docketeer/workspace/magnifier/magnifier_geometry.h"

namespace docketeer::magnifier {

/// ImgZoom: the picture, painted from its own buffer.
class ZoomPicture : public QWidget {
    Q_OBJECT
public:
    explicit ZoomPicture(QWidget* parent);
    /// Fills the picture with its brush (the page list's background).
    void Clear(const QColor& brush);
    /// Draws `source` of `image` (top-down pixels) stretched into `dest`.
    void Draw(const QImage& image, const QRect& source, const QRect& dest);
    /// The same with smooth scaling from a fractional source.
    void DrawSmooth(const QImage& image, const QRectF& source, const QRect& dest);
    const QImage& Buffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage buffer_;
};

/// FMagnifier with PanelZoom and ImgZoom.
class MagnifierWindow : public QWidget {
    Q_OBJECT
public:
    /// Alpha of the window, of 255.
    static constexpr int kAlpha = 180;
    explicit MagnifierWindow(QWidget* parent);
    QFrame* PanelZoom = nullptr;
    ZoomPicture* ImgZoom = nullptr;
};

}  // namespace docketeer::magnifier
