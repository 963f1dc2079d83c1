// TFormFieldDef ("定制索引字段"): the index fields of one file type and
// their areas on the type's template image. The rules live in
// fields::FieldDesignerModel and fields::TemplateImage; this dialog binds
// the list, the property controls and the image view to them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "docketeer/indexing/fields/catalog_stores.h"
#include "docketeer/indexing/fields/field_designer.h"
#include "docketeer/indexing/fields/template_image.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/workspace/viewer/image_view.h"

namespace docketeer::workspace::fields {

inline constexpr const char* kImageFilter =
    "所有图像文件|*.tif;*.jpg;*.bmp;*.gif|TIFF文件|*.tif|JPEG文件|*.jpg|BMP文件|*.bmp|GIF文件|*.gif";

/// "a|*.x;*.y|b|*.z" as a Qt file-dialog filter "a (*.x *.y);;b (*.z)".
QString QtFileFilter(const std::string& filter);

struct FieldDefServices {
    archive::TImageManager* archive = nullptr;
    common::MessageSink* ui = nullptr;
    std::string appDir;  ///< ends with "/"
    /// One scanned page for the template (the caller frees it), null for
    /// none. Returns once the scan has ended; meanwhile the event loop runs.
    std::function<DibHandle()> acquireSinglePage;
    /// While that scan runs: the operator's stop (the device is cancelled
    /// and answers), and leaving it when the designer closes (the device is
    /// waited for no longer than at the end of the program).
    std::function<void()> stopSinglePage;
    std::function<void()> leaveSinglePage;
    /// The open-file dialog with the filter given ("a|*.x|b|*.y"); "" when cancelled.
    std::function<std::string(const std::string& filter)> pickImageFile;
};

class TFormFieldDef : public QDialog {
    Q_OBJECT
public:
    TFormFieldDef(FieldDefServices services, std::string typeName, int32_t appId, QWidget* parent = nullptr);
    ~TFormFieldDef() override;

    const std::string FTypeName;
    const int32_t FAppId;

    QTreeWidget* ListView1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* cmbRecogModule = nullptr;
    QComboBox* cmbRecogType = nullptr;
    QLabel* LabelArea = nullptr;
    viewer::ImageView* ImgView1 = nullptr;
    QMenu* PopupList = nullptr;
    QMenu* PopupView = nullptr;

    docketeer::fields::FieldDesignerModel& Model() { return model_; }
    docketeer::fields::TemplateImage& Template() { return template_; }

    /// Loads the list and the template; the first row is selected.
    void FormShow();

    // ---- Commands (buttons and menu items) -------------------------------------------
    void btn_AddInsertFieldClick(bool insert);
    void btn_RenameClick();
    void btn_DeleteFieldClick();
    void btn_DeleteRectClick();
    void btn_importClick();
    void btn_scanClick();
    void btn_zoominClick();
    void btn_zoomoutClick();
    void btn_RotateLeftClick() { Turn(-90); }
    void btn_RotateRightClick() { Turn(90); }
    void btn_OKClick();

    /// A rectangle drawn on the view, in image pixels.
    void ImgView1SelectionDrawn(int left, int top, int right, int bottom);
    /// The cursor the view shows at a viewport point.
    Qt::CursorShape CursorAt(QPoint viewportPos) const;
    /// The view's mapping between image and viewport pixels now.
    docketeer::fields::ViewMapping Mapping() const;

    /// Closing: asks "是否保存所作的修改？" when there are unsaved edits.
    /// During a scan the scan is left first and the designer closes after it.
    void reject() override;
    bool Scanning() const { return scanning_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    /// Esc during a scan stops the scan instead of closing.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildList(QWidget* parent);
    void FillList();
    void FillRow(int row);
    void ShowFieldProperties();
    void SelectRow(int row);
    void Turn(int degrees);
    /// While a scan runs "扫描" stops it and the other image commands wait.
    void ShowScanning(bool on);
    void ShowTemplate();
    void PaintAreas(QPainter& p);

    FieldDefServices services_;
    docketeer::fields::CatalogStore store_;
    docketeer::fields::FieldDesignerModel model_;
    docketeer::fields::TemplateImage template_;
    bool FLoading = false;
    bool scanning_ = false;
    bool closeAfterScan_ = false;
    QPushButton* scanButton_ = nullptr;
    std::set<std::string> moduleUnset_;  ///< inner names of fields added while open
};

}  // namespace docketeer::workspace::fields
