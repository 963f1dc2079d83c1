// The tool modes of the main window and the magnifier on the page list.
// BindMagnifierCommands makes one MagnifierCommands, a child of the main
// window named "MagnifierCommands": the main window's hook calls it when the
// left button goes down on the list with the magnifier tool or Alt; moves
// and the release reach it from the list, which keeps the mouse while the
// button is held (the magnifier window lets the mouse pass).
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <functional>

#include "docketeer/workspace/magnifier/magnifier_geometry.h"
#include "platform/win32/windef.h"

namespace docketeer::workspace::mainwindow {
class TForm1;
}
namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::magnifier {

class MagnifierWindow;

class MagnifierCommands : public QObject {
    Q_OBJECT
public:
    MagnifierCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
    ~MagnifierCommands() override;

    void MN_VIEW_ZOOMClick();
    void MN_VIEW_DRAGClick();
    void MN_VIEW_SELECTClick();

    /// A left-button move over the page list at `pos` (viewport pixels);
    /// `fromHook`: the press the main window handed over.
    void ListView1MouseMove(bool fromHook, bool leftHeld, const QPoint& pos);
    /// A left-button move over the viewer's page at `pos` (view pixels);
    /// `fromPress`: the press that starts the page-view magnifier.
    void ImgViewPictureMouseMove(bool fromPress, bool leftHeld, const QPoint& pos);
    /// Closes the window and drops the magnifier image.
    void CloseMagnifier();

    MagnifierWindow* FMagnifier = nullptr;
    /// Screen pixels per inch (the list's screen); tests answer.
    std::function<double()> screenDpi;

    // ---- State (read by tests) -------------------------------------------------------
    /// The page-view magnifier is on (from a press on the viewer's page with
    /// the magnifier tool or Alt until the release).
    bool FMagnifying = false;
    int FZoomItem = -1;
    DibHandle FZoomDib = nullptr;
    double FZoomScale = 0;
    int FZoomWidth = 0, FZoomHeight = 0;
    int FThumbWidth = 0, FThumbHeight = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildZoomImage(int item);
    void FreeZoomImage();

    workspace::mainwindow::TForm1& form_;
    workspace::startup::Workspace& ws_;
    QImage zoomImage_;  // FZoomDib as the picture draws it
    QImage viewPage_;   // the viewer's page while the page-view magnifier is on
    QWidget* viewViewport_ = nullptr;
};

}  // namespace docketeer::magnifier
