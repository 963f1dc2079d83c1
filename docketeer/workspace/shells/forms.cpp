/*
 * Builds two kinds of start-up window in code: a form whose content panel can be moved into
 * another window, and the About box. The form holds its panel through a guarded pointer, since the
 * panel's Qt parent may change after construction. In the About box, a click on a link label runs
 * a member function, which builds a QUrl and hands it through Open to the callback given at
 * construction. The version text is completed when the box is first shown, not when it is built.
 */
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

#include "docketeer/workspace/mainwindow/wait_cursor.h"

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
        // Letting go outside the label cancels the click. An empty callback is skipped because
        // calling an empty std::function throws.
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

// The guarded pointer reads null once another parent has deleted the panel, so this cannot free it
// twice; deleting null does nothing.
PanelForm::~PanelForm() {
    // The panel may live in another form's tab sheet by now.
    delete panel_.data();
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
        // The handler copies `click`, because it runs long after this lambda's parameters are
        // gone.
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
    // Must follow the last addWidget, since the size hint covers only what the layout holds by
    // then.
    setFixedSize(sizeHint());
}

// A box shown again keeps its text: the first show finds no version and appends it, later ones
// find it there.
void TFormFlash::showEvent(QShowEvent* e) {
    // FormShow: the version and the edition after the caption, once.
    if (!Label2->text().contains(Q(kVersion))) Label2->setText(Label2->text() + " " + Q(kVersion) + " " + Q(kEdition));
    QDialog::showEvent(e);
}

void TFormFlash::Open(const QUrl& url) {
    const mainwindow::WaitCursor wait;
    // The callback's result is not used, so any report of a link that failed to open has to come
    // from the callback.
    if (openLink_) openLink_(url);
}

void TFormFlash::Label5Click() { Open(QUrl(Q(kMakerWeb))); }

// The constant is a bare address that also serves as the label's text, so the scheme is added only
// here.
void TFormFlash::Label3Click() { Open(QUrl(Q("mailto:") + Q(kMakerMail))); }

}  // namespace docketeer::workspace::shells
