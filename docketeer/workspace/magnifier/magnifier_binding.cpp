/*
 * Drives one floating magnifier window from the mouse in two places, the thumbnail list and the
 * page viewer. A press opens it, moves with the left button held shift it and redraw the part
 * under the pointer, and the release closes it and drops the images. For the list, the page file
 * is loaded and enlarged once into FZoomDib, with FZoomItem telling which page it holds; for the
 * viewer, viewPage_ keeps the shown page while FMagnifying is set. Both paths share the window, so
 * CloseMagnifier resets the state of both.
 */
#include "docketeer/workspace/magnifier/magnifier_binding.h"

#include <QAction>
#include <QMouseEvent>
#include <QScreen>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/magnifier/magnifier_window.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/viewer/dib_qimage.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::magnifier {

MagnifierCommands::MagnifierCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws)
    : QObject(&form), form_(form), ws_(ws) {
    setObjectName("MagnifierCommands");
    FMagnifier = new MagnifierWindow(&form);
    // Asked again for each page that is built, so the answer follows the list to another screen;
    // 96 is used when there is no screen.
    screenDpi = [this] {
        const QScreen* s = form_.ListView1->screen();
        return s ? s->logicalDotsPerInchX() : 96.0;
    };
    // The hook passes true for both flags, so it opens the magnifier even when the zoom command is
    // not checked.
    form.ListView1MouseMove = [this](Qt::KeyboardModifiers, QPoint pos) { ListView1MouseMove(true, true, pos); };
    form.ListView1->viewport()->installEventFilter(this);
    // The viewer is made after the main window: its page is hooked when the
    // main window first shows.
    form.installEventFilter(this);
}

// Touches only its own image data: as a child of the form, this object normally dies while the
// form is already being destroyed.
MagnifierCommands::~MagnifierCommands() { FreeZoomImage(); }

void MagnifierCommands::MN_VIEW_ZOOMClick() {
    // In thumbnail view a click magnifies instead of selecting.
    if (!form_.Action("MN_VIEW_SINGLE")->isChecked()) {
        form_.PageList()->ClearSelection();
        form_.ListView1->viewport()->update();
        form_.ListView1SelectItem();
    }
}

void MagnifierCommands::MN_VIEW_DRAGClick() {}

void MagnifierCommands::MN_VIEW_SELECTClick() {}

// Serves three watched objects: the main window for its Show event, the viewer's viewport and the
// list's viewport. Returning true keeps the event from the widget; all else goes on as usual.
bool MagnifierCommands::eventFilter(QObject* watched, QEvent* e) {
    // The viewport is hooked once. If the viewer does not exist yet, viewViewport_ stays null and
    // the next Show tries again.
    if (watched == &form_ && e->type() == QEvent::Show && !viewViewport_ && ws_.Form5() &&
        ws_.Form5()->ImgViewPicture) {
        viewViewport_ = ws_.Form5()->ImgViewPicture->viewport();
        viewViewport_->installEventFilter(this);
    }
    if (watched == viewViewport_ && viewViewport_) {
        const bool press = e->type() == QEvent::MouseButtonPress;
        if (press || e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (press && me->button() == Qt::LeftButton && ws_.Form5()->ImgViewPicture->hDIB() &&
                (form_.Action("MN_VIEW_ZOOM")->isChecked() || (me->modifiers() & Qt::AltModifier))) {
                // The magnifier takes the press: no pan, no rectangle.
                FMagnifying = true;
                // Converted once at the press, so that the moves only copy pieces out of it.
                viewPage_ = workspace::viewer::DibToQImage(ws_.Form5()->ImgViewPicture->hDIB());
                ImgViewPictureMouseMove(true, true, me->position().toPoint());
                return true;
            }
            // Moves are taken for as long as FMagnifying is set, even one without the left button,
            // which draws nothing.
            if (FMagnifying && e->type() == QEvent::MouseMove) {
                ImgViewPictureMouseMove(false, me->buttons() & Qt::LeftButton, me->position().toPoint());
                return true;
            }
            if (FMagnifying && e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
                CloseMagnifier();
                return true;
            }
        }
    }
    // The list has no flag of its own: a visible magnifier means that magnifying is under way. Its
    // start comes through the ListView1MouseMove hook, not through this filter.
    if (watched == form_.ListView1->viewport() && FMagnifier->isVisible()) {
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            ListView1MouseMove(false, me->buttons() & Qt::LeftButton, me->position().toPoint());
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            CloseMagnifier();
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// Can be called with nothing held. The item -1 matches no page, so the next move over a page
// builds its image anew.
void MagnifierCommands::FreeZoomImage() {
    if (FZoomDib) GlobalFree(FZoomDib);
    FZoomDib = nullptr;
    FZoomItem = -1;
    zoomImage_ = QImage();
}

void MagnifierCommands::CloseMagnifier() {
    // Cleared before hiding, so that the old page does not flash up when the window next opens.
    FMagnifier->ImgZoom->Clear(form_.ListView1->viewport()->palette().color(QPalette::Base));
    FMagnifier->hide();
    FreeZoomImage();
    FMagnifying = false;
    viewPage_ = QImage();
}

void MagnifierCommands::ImgViewPictureMouseMove(bool fromPress, bool leftHeld, const QPoint& pos) {
    if (!FMagnifying || !leftHeld || !ws_.Form5()) return;
    // With Alt the zoom command may be unchecked: the press gets through by fromPress, and later
    // moves because the window is visible by then.
    if (!(form_.Action("MN_VIEW_ZOOM")->isChecked() || FMagnifier->isVisible() || fromPress)) return;
    const workspace::viewer::ImageView* view = ws_.Form5()->ImgViewPicture;
    if (!view->hDIB() || viewPage_.isNull()) return;
    int left = 0, top = 0;
    const QPoint global = viewViewport_->mapToGlobal(pos);
    CentreWindow(global.x(), global.y(), left, top);
    // Moved before it is first shown, so that it appears at the pointer at once.
    FMagnifier->move(left, top);
    FMagnifier->ImgZoom->Clear(form_.ListView1->viewport()->palette().color(QPalette::Base));
    if (!FMagnifier->isVisible()) {
        FMagnifier->show();
        FMagnifier->raise();
    }
    const QPoint origin = view->PageOrigin();
    const ViewBlit b = PageViewBlit(view->ImageWidth(), view->ImageHeight(), view->zoom(), view->ScrollPositionX(),
                                    view->ScrollPositionY(), origin.x(), origin.y(), pos.x(), pos.y());
    if (!b.empty) {
        // Only the part under the picture is enlarged; a bilevel page goes
        // through grey so that it is smoothed.
        const QRectF source(b.srcLeft, b.srcTop, b.srcRight - b.srcLeft, b.srcBottom - b.srcTop);
        // Rounded outwards to whole pixels, with the fraction kept for drawing: a source from 10.4
        // to 20.6 copies pixels 10 up to 21, and the piece is then drawn from 0.4 to 10.6. Without
        // the shift by part.topLeft() the wrong area would be shown.
        const QRect part = source.toAlignedRect().intersected(viewPage_.rect());
        QImage piece = viewPage_.copy(part);
        if (piece.depth() <= 8) piece = piece.convertToFormat(QImage::Format_Grayscale8);
        FMagnifier->ImgZoom->DrawSmooth(
            piece, source.translated(-part.topLeft()),
            QRect(b.dest.left, b.dest.top, b.dest.right - b.dest.left, b.dest.bottom - b.dest.top));
    }
    // repaint() draws at once instead of waiting for the event loop, so the picture keeps up with
    // the drag. With an empty blit it shows the cleared background.
    FMagnifier->ImgZoom->repaint();
}

// Replaces the held image with that of another page. FZoomDib stays null when the page cannot be
// loaded, and the caller then draws nothing.
void MagnifierCommands::BuildZoomImage(int item) {
    FreeZoomImage();
    const pagelist::Rect r = form_.PageList()->IconRect(item);
    const Rect icon{r.left, r.top, r.right, r.bottom};
    imageio::TImageRec rec;
    const bool loaded = imageio::LoadFile(form_.FImageManager()->PagePath(item), &rec, 0) > 0 && rec.Dib;
    // Set before the failure exit below, because the caller compares it to decide whether to build
    // again.
    FZoomItem = item;
    const platform::DibShape shape = platform::ReadDibShape(rec.Dib).value_or(platform::DibShape{});
    const int w = shape.width, h = shape.height;
    const ZoomPlan plan = PlanZoom(icon, w, h, rec.XDpi, screenDpi());
    FThumbWidth = plan.thumbWidth;
    FThumbHeight = plan.thumbHeight;
    FZoomScale = plan.scale;
    FZoomWidth = plan.zoomWidth;
    FZoomHeight = plan.zoomHeight;
    if (!loaded || w <= 0 || h <= 0) {
        // A handle can be present even when the load counts as failed or the size is unusable, so
        // it is freed here.
        if (rec.Dib) GlobalFree(rec.Dib);
        return;
    }
    // From here on page is the one handle to keep: a successful conversion frees the old one and
    // takes its place, a failed one leaves it as it was.
    DibHandle page = rec.Dib;
    if (imageio::DibBitCount(page) == 1) {
        // Grey first, so that enlarging smooths the page.
        if (DibHandle grey = ConvertMode(page, 8, 0)) {
            GlobalFree(page);
            page = grey;
        }
    }
    if (DibHandle enlarged = Resize(page, FZoomWidth, FZoomHeight)) {
        GlobalFree(page);
        FZoomDib = enlarged;
        // The enlargement is already in the pixels, so no scale is left to apply. If a page 1000
        // wide is planned at 500, success gives width 500 with scale 1; otherwise width 1000 stays
        // with the plan's scale.
        FZoomScale = 1.0;
    } else {
        // Drawn stretched instead.
        FZoomDib = page;
        FZoomWidth = w;
        FZoomHeight = h;
    }
    zoomImage_ = workspace::viewer::DibToQImage(FZoomDib);
}

void MagnifierCommands::ListView1MouseMove(bool fromHook, bool leftHeld, const QPoint& pos) {
    if (!(form_.Action("MN_VIEW_ZOOM")->isChecked() || FMagnifier->isVisible() || fromHook) || !leftHeld) return;
    QWidget* viewport = form_.ListView1->viewport();
    int left = 0, top = 0;
    const QPoint global = viewport->mapToGlobal(pos);
    CentreWindow(global.x(), global.y(), left, top);
    FMagnifier->move(left, top);
    FMagnifier->ImgZoom->Clear(viewport->palette().color(QPalette::Base));
    if (!FMagnifier->isVisible()) {
        FMagnifier->show();
        FMagnifier->raise();
    }
    // Between pages the item is negative; the window still follows the pointer but shows only the
    // background.
    const int item = form_.ListView1->ItemAt(pos);
    if (item >= 0) {
        // Built once per page: a page that cannot be read is not read again
        // on every move over it.
        if (item != FZoomItem) BuildZoomImage(item);
        if (FZoomDib) {
            // The icon's place is read afresh on each move, while the thumbnail size comes from
            // the time the image was built.
            const pagelist::Rect r = form_.PageList()->IconRect(item);
            ZoomPlan plan;
            plan.thumbWidth = FThumbWidth;
            plan.thumbHeight = FThumbHeight;
            const Blit b = ThumbnailBlit({r.left, r.top, r.right, r.bottom}, plan, FZoomWidth, FZoomHeight, FZoomScale,
                                         pos.x(), pos.y());
            if (!b.empty)
                FMagnifier->ImgZoom->Draw(
                    zoomImage_, QRect(b.source.left, b.source.top, b.source.Width(), b.source.Height()),
                    QRect(b.dest.left, b.dest.top, b.dest.right - b.dest.left, b.dest.bottom - b.dest.top));
        }
    }
    FMagnifier->ImgZoom->repaint();
}

void BindMagnifierCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws) {
    // The form owns this object as its QObject parent, so nothing deletes it here and the pointer
    // in the bound commands stays valid while the form lives.
    auto* c = new MagnifierCommands(form, ws);
    form.Bind("MN_VIEW_ZOOM", [c] { c->MN_VIEW_ZOOMClick(); });
    form.Bind("MN_VIEW_DRAG", [c] { c->MN_VIEW_DRAGClick(); });
    form.Bind("MN_VIEW_SELECT", [c] { c->MN_VIEW_SELECTClick(); });
}

}  // namespace docketeer::magnifier
