// The page list on screen: paints the headless page-list model at the
// icon positions it holds and asks for thumbnails of visible items only.
// Selection lives in the model; the widget reports changes.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <vector>

#include "docketeer/store/pagelist/page_list_model.h"

namespace docketeer::workspace::mainwindow {

class PageListWidget : public QAbstractScrollArea, private pagelist::PageListObserver {
    Q_OBJECT
public:
    explicit PageListWidget(QWidget* parent = nullptr);
    ~PageListWidget() override;

    void SetModel(pagelist::PageListModel* model);
    pagelist::PageListModel* Model() const { return model_; }
    /// Called for a visible item without a thumbnail; true when it got one.
    std::function<bool(int index)> drawItem;
    /// The items whose thumbnails are shown dimmed (cut pages), by index;
    /// worked out by the caller when they change, never per paint.
    void SetDimmed(std::vector<bool> items);
    bool IsDimmed(int index) const {
        return index >= 0 && static_cast<size_t>(index) < dimmed_.size() && dimmed_[static_cast<size_t>(index)];
    }

    /// The item under a viewport point, or -1.
    int ItemAt(const QPoint& viewportPos) const;
    int FocusedItem() const { return focused_; }
    void SetFocusedItem(int index) { focused_ = index; }
    int CaptionHeight() const;

signals:
    void SelectionChanged();
    void ItemActivated(int index);
    /// Items were added or removed, or the list was refilled.
    void ListChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Reset() override;
    void ItemsInserted(int first, int count) override;
    void ItemsRemoved(int first, int count) override;
    void ItemChanged(int index) override;
    void MakeVisible(int index) override;
    void Invalidate() override;
    void UpdateScrollRange();
    void SyncGeometry();

    pagelist::PageListModel* model_ = nullptr;
    int focused_ = -1;
    int anchor_ = -1;
    // Items whose thumbnail was asked for since the last reset: a page whose
    // picture cannot be made is not retried on every repaint.
    std::vector<bool> tried_;
    int drawing_ = -1;  // the item whose thumbnail is being made
    std::vector<bool> dimmed_;
};

}  // namespace docketeer::workspace::mainwindow
