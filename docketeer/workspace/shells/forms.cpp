#include "docketeer/workspace/shells/forms.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace docketeer::workspace::shells {

namespace {
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A label that answers a left click (the About box's links).
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) onClick_();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onClick_;
};
}  // namespace

PanelForm::PanelForm(const char* objectName, const QString& caption, const char* panelName) {
    setObjectName(objectName);
    setWindowTitle(caption);
    panel_ = new QWidget(this);
    panel_->setObjectName(panelName);
    auto* layout = new QVBoxLayout(panel_);
    layout->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel_);
}

PanelForm::~PanelForm() {
    // The panel may live in another form's tab sheet by now.
    delete panel_.data();
}

TForm5::TForm5() {
    setObjectName("Form5");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ImgViewPicture = new QWidget(this);
    ImgViewPicture->setObjectName("ImgViewPicture");
    ImgViewPicture->setAutoFillBackground(true);
    layout->addWidget(ImgViewPicture);

    ToolBar_BrightContrast = new QToolBar(this);
    ToolBar_BrightContrast->setObjectName("ToolBar_BrightContrast");
    auto* bright = new QSlider(Qt::Horizontal);
    bright->setObjectName("track_bright");
    bright->setRange(0, 510);
    bright->setValue(255);
    bright->setToolTip(Q("亮度"));
    auto* contrast = new QSlider(Qt::Horizontal);
    contrast->setObjectName("track_Contrast");
    contrast->setRange(0, 200);
    contrast->setValue(100);
    contrast->setToolTip(Q("对比度"));
    ToolBar_BrightContrast->addWidget(new QLabel(Q("亮度")));
    ToolBar_BrightContrast->addWidget(bright);
    ToolBar_BrightContrast->addWidget(new QLabel(Q("对比度")));
    ToolBar_BrightContrast->addWidget(contrast);
    ToolBar_BrightContrast->hide();
    hide();
}

TForm5::~TForm5() { delete ToolBar_BrightContrast.data(); }

void TForm5::SetBackgroundColour(const QColor& c) {
    QPalette p = ImgViewPicture->palette();
    p.setColor(QPalette::Window, c);
    ImgViewPicture->setPalette(p);
}

TFormBrightContrast::TFormBrightContrast() {
    setObjectName("FormBrightContrast");
    setWindowTitle(Q("亮度与对比度调节"));
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    new QVBoxLayout(Panel1);
    layout->addWidget(Panel1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Q("确定"), QDialogButtonBox::AcceptRole)->setObjectName("OKBtn");
    buttons->addButton(Q("取消"), QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
}

TFormImgProcSetting::TFormImgProcSetting() {
    setObjectName("FormImgProcSetting");
    setWindowTitle(Q("图像处理设置"));
    setFixedWidth(420);
    grbOCR = new QGroupBox(Q("OCR"), this);
    grbOCR->setObjectName("grbOCR");
    grbOCR->setGeometry(10, 10, 400, 60);
    cmbOCRLanguage = new QComboBox(grbOCR);
    cmbOCRLanguage->setObjectName("cmbOCRLanguage");
    cmbOCRLanguage->setGeometry(10, 25, 200, 24);
    gbBarcodeBookmark = new QGroupBox(Q("条码书签"), this);
    gbBarcodeBookmark->setObjectName("gbBarcodeBookmark");
    gbBarcodeBookmark->setGeometry(10, 80, 400, 60);
    gbBarcodeBookmark->hide();
    btnOK = new QPushButton(Q("确定"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(230, 150, 80, 26);
    btnCancel = new QPushButton(Q("取消"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(320, 150, 80, 26);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedHeight(186);
}

void TFormImgProcSetting::ApplyOcrAvailability(bool ocrAvailable) {
    if (ocrAvailable) {
        cmbOCRLanguage->clear();
        cmbOCRLanguage->addItems({Q("中文(简体)"), Q("英文")});
        return;
    }
    grbOCR->hide();
    if (gbBarcodeBookmark->isHidden()) {
        const int shift = grbOCR->height() + 10;
        for (QPushButton* b : {btnOK, btnCancel}) b->move(b->x(), b->y() - shift);
        setFixedHeight(height() - shift);
    }
}

TFormFlash::TFormFlash(std::function<bool(const QUrl&)> openLink, QWidget* parent)
    : QDialog(parent), openLink_(std::move(openLink)) {
    setObjectName("FormFlash");
    setWindowTitle(Q("关于 Docketeer"));
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(this);
    banner->setObjectName("Image1");
    banner->setPixmap(QIcon::fromTheme("x-office-document").pixmap(64, 64));
    layout->addWidget(banner, 0, Qt::AlignHCenter);
    auto* name = new QLabel("Docketeer", this);
    QFont f = name->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    name->setFont(f);
    layout->addWidget(name);
    Label2 = new QLabel(Q("版本： "), this);
    Label2->setObjectName("Label2");
    layout->addWidget(Label2);
    auto link = [this, layout](const char* objectName, const char* text, void (TFormFlash::*click)()) {
        auto* label = new ClickLabel(
            Q(text), [this, click] { (this->*click)(); }, this);
        label->setObjectName(objectName);
        QFont lf = label->font();
        lf.setUnderline(true);
        label->setFont(lf);
        label->setStyleSheet("color: blue");
        label->setCursor(Qt::PointingHandCursor);
        layout->addWidget(label);
        return label;
    };
    Label5 = link("Label5", kMakerWeb, &TFormFlash::Label5Click);
    Label3 = link("Label3", kMakerMail, &TFormFlash::Label3Click);
    layout->addWidget(new QLabel(Q("Docketeer 文档影像归档系统\n技术支持：请发送邮件或访问网站"), this));
    auto* ok = new QPushButton(Q("确定"), this);
    ok->setObjectName("Button1");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setFixedSize(sizeHint());
}

void TFormFlash::showEvent(QShowEvent* e) {
    // FormShow: the version and the edition after the caption, once.
    if (!Label2->text().contains(Q(kVersion))) Label2->setText(Label2->text() + " " + Q(kVersion) + " " + Q(kEdition));
    QDialog::showEvent(e);
}

void TFormFlash::Open(const QUrl& url) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (openLink_) openLink_(url);
    QApplication::restoreOverrideCursor();
}

void TFormFlash::Label5Click() { Open(QUrl(Q(kMakerWeb))); }

void TFormFlash::Label3Click() { Open(QUrl(Q("mailto:") + Q(kMakerMail))); }

}  // namespace docketeer::workspace::shells
