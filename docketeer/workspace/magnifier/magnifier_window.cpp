/*
 * Collects the magnified picture in an off-screen image and shows it in a frameless overlay
 * window. Clear, Draw and DrawSmooth change only that buffer; paintEvent copies it to the screen,
 * so new content appears with the next repaint. A draw leaves the pixels outside dest as they
 * were, so Clear has to come first when the part drawn does not fill the picture.
 */
#include "docketeer/workspace/magnifier/magnifier_window.h"

#include <QPainter>
#include <QVBoxLayout>

namespace docketeer::magnifier {

ZoomPicture::ZoomPicture(QWidget* parent) : QWidget(parent), buffer_(kPictureSize, kPictureSize, QImage::Format_RGB32) {
    setObjectName("ImgZoom");
    setFixedSize(kPictureSize, kPictureSize);
    setCursor(Qt::CrossCursor);
    // A QImage created by size starts with undefined pixels.
    buffer_.fill(Qt::white);
}

void ZoomPicture::Clear(const QColor& brush) { buffer_.fill(brush); }

void ZoomPicture::Draw(const QImage& image, const QRect& source, const QRect& dest) {
    QPainter p(&buffer_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dest, image, source);
}

void ZoomPicture::DrawSmooth(const QImage& image, const QRectF& source, const QRect& dest) {
    QPainter p(&buffer_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The QRectF overload keeps the fractional source, so the picture can move by less than a page
    // pixel.
    p.drawImage(QRectF(dest), image, source);
}

void ZoomPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

MagnifierWindow::MagnifierWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus) {
    setObjectName("FMagnifier");
    // Showing the window must not take activation from the window being used.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(kAlpha / 255.0);
    setFixedSize(kWindowSize, kWindowSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelZoom = new QFrame(this);
    PanelZoom->setObjectName("PanelZoom");
    PanelZoom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelZoom->setLineWidth(2);
    auto* inner = new QVBoxLayout(PanelZoom);
    inner->setContentsMargins(2, 2, 2, 2);
    ImgZoom = new ZoomPicture(PanelZoom);
    inner->addWidget(ImgZoom);
    layout->addWidget(PanelZoom);
}

}  // namespace docketeer::magnifier
