/*
 * Shows the sign-in dialog as one painted picture with frameless edits and transparent buttons
 * laid over it. A key press in either box is caught by the event filter, turned into a LoginKey,
 * mapped to a KeyAction by the rules functions and carried out by Run, which clicks the real
 * buttons, so keyboard and mouse share one path. The button handlers hand the work to rules_ first
 * and close the dialog afterwards, which keeps the rules' modal result and the QDialog code in
 * step. The painter and the widgets take their places from the same rectangles.
 */
#include "docketeer/workspace/login/login_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace docketeer::workspace::login {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Where the boxes and buttons sit on the background picture; the picture
// draws their labels at the same places.
constexpr QRect kUserBox(214, 108, 95, 18);
constexpr QRect kPassWdBox(214, 140, 95, 18);
constexpr QRect kSignInButton(150, 190, 72, 26);
constexpr QRect kCancelButton(238, 190, 72, 26);

QFont FormFont() {
    QFont f;
    f.setFamilies({"SimSun", Q("宋体"), "Noto Serif CJK SC", "Noto Sans CJK SC"});
    f.setPixelSize(12);
    return f;
}

// Qt reports the main key as Key_Return and the keypad one as Key_Enter; both count as Enter here.
LoginKey KeyOf(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return LoginKey::Enter;
        case Qt::Key_Escape:
            return LoginKey::Escape;
        default:
            return LoginKey::Other;
    }
}

}  // namespace

// A QPixmap needs a running GUI application, so call this only after the application object
// exists.
QPixmap LoginBackground() {
    QPixmap pm(kFormWidthPx, kFormHeightPx);
    QPainter p(&pm);
    QLinearGradient sky(0, 0, 0, kFormHeightPx);
    sky.setColorAt(0, QColor(0x2E, 0x5C, 0x9A));
    sky.setColorAt(0.35, QColor(0x5F, 0x8F, 0xC8));
    // The stops at 0.35 and 0.36 are under 3 pixels apart on a height of 259, so the blue band
    // ends almost sharply near y = 91, above the first box at y = 108.
    sky.setColorAt(0.36, QColor(0xEE, 0xF2, 0xF8));
    sky.setColorAt(1, QColor(0xD8, 0xE2, 0xF0));
    p.fillRect(pm.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);

    QFont title = FormFont();
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 20, kFormWidthPx, 50), Qt::AlignCenter, "Docketeer");

    p.setFont(FormFont());
    p.setPen(QColor(0x20, 0x30, 0x50));
    // The label ends 6 pixels left of its box: 214 - 70 = 144, plus a width of 64, is 208.
    p.drawText(QRect(kUserBox.left() - 70, kUserBox.top(), 64, kUserBox.height()), Qt::AlignRight | Qt::AlignVCenter,
               Q("用户名："));
    p.drawText(QRect(kPassWdBox.left() - 70, kPassWdBox.top(), 64, kPassWdBox.height()),
               Qt::AlignRight | Qt::AlignVCenter, Q("密  码："));
    // The boxes have no border of their own: the picture frames them.
    p.setPen(QColor(0x7F, 0x9D, 0xB9));
    p.setBrush(Qt::white);
    // An outline reaches the rectangle's full width and height, so only left and top grow: the
    // user box at 214,108 gets a frame from 213,107 to 309,126.
    for (QRect r : {kUserBox, kPassWdBox}) p.drawRect(r.adjusted(-1, -1, 0, 0));

    for (auto [r, text] : {std::pair{kSignInButton, "登录"}, std::pair{kCancelButton, "取消"}}) {
        p.setPen(QColor(0x3A, 0x5F, 0x8F));
        p.setBrush(QColor(0xF4, 0xF7, 0xFB));
        // The half-pixel inset puts the one-pixel line on pixel centres, which keeps it sharp
        // under antialiasing.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(QColor(0x20, 0x30, 0x50));
        p.drawText(r, Qt::AlignCenter, Q(text));
    }
    // The painter must let go of the pixmap before it is returned, because p is destroyed only
    // after the return value is made.
    p.end();
    return pm;
}

TFormLogin::TFormLogin(LoginRules::SignInFunction signIn, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), rules_(std::move(signIn)) {
    setObjectName("FormLogin");
    setWindowTitle(Q(kCaption));
    setFixedSize(kFormWidthPx, kFormHeightPx);
    setFont(FormFont());

    // Created first so that the edits and buttons, being later siblings, stack above the picture.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kFormWidthPx, kFormHeightPx);
    Image1->setPixmap(LoginBackground());

    User = new QLineEdit(this);
    User->setObjectName("User");
    User->setGeometry(kUserBox);
    User->setFrame(false);

    PassWd = new QLineEdit(this);
    PassWd->setObjectName("PassWd");
    PassWd->setGeometry(kPassWdBox);
    PassWd->setFrame(false);
    PassWd->setEchoMode(QLineEdit::Password);
    PassWd->setStyleSheet("lineedit-password-character: 42;");  // "*"

    // The buttons' labels are part of the picture; the buttons are flat.
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setGeometry(kSignInButton);
    // The buttons carry no text of their own, so a screen reader depends on these names.
    SpeedButton1->setAccessibleName(Q("登录"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setGeometry(kCancelButton);
    SpeedButton2->setAccessibleName(Q("取消"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet("QToolButton { background: transparent; border: none; }");
    }
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Button2Click(); });

    User->installEventFilter(this);
    PassWd->installEventFilter(this);
    setTabOrder(User, PassWd);
}

// Anything but Ok leaves the dialog open with both texts in place for another try.
void TFormLogin::Button1Click() {
    if (rules_.Button1Click(User->text().toStdString(), PassWd->text().toStdString()) == ModalResult::Ok)
        done(QDialog::Accepted);
}

void TFormLogin::Button2Click() {
    rules_.Button2Click();
    done(QDialog::Rejected);
}

// QDialog also comes here when a visible dialog is closed, so Cancel is recorded for that path
// too. Button2Click ends with done(), which does not call reject().
void TFormLogin::reject() {
    rules_.Button2Click();
    QDialog::reject();
}

void TFormLogin::Run(KeyAction action) {
    switch (action) {
        case KeyAction::FocusPassword:
            PassWd->setFocus();
            break;
        case KeyAction::SignIn:
            SpeedButton1->click();
            break;
        case KeyAction::Cancel:
            SpeedButton2->click();
            break;
        case KeyAction::None:
            break;
    }
}

// Returning true ends the key's journey: a handled Esc does not go on to QDialog and cancel a
// second time. Keys mapped to None pass through, so typing works as usual.
bool TFormLogin::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && (watched == User || watched == PassWd)) {
        const LoginKey key = KeyOf(static_cast<QKeyEvent*>(e));
        const KeyAction action = watched == User ? UserKeyDown(key) : PassWdKeyDown(key);
        if (action != KeyAction::None) {
            Run(action);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Centres the window at each show. The frame rectangle is used because move() places the frame,
// title bar included.
void TFormLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    User->setFocus();
}

}  // namespace docketeer::workspace::login
