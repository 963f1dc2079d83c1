// The sign-in form under the offscreen platform: its controls, and its keys
// and buttons driving the rules with a scripted sign-in.
#include <QtTest>
#include <vector>

#include "docketeer/workspace/login/login_form.h"

using namespace docketeer::workspace::login;
using docketeer::database::SignInResult;

// Qt Test runs the private slots as tests and calls init() before each, so calls_ starts empty
// every time. Open() stays outside the slots section so that it is not taken for a test.
class LoginFormTest : public QObject {
    Q_OBJECT
private:
    // A shown form whose sign-in answers `answer` and records the texts.
    std::unique_ptr<TFormLogin> Open(SignInResult answer) {
        // The function writes to calls_ through this, so the form must not outlive the test
        // object.
        auto form = std::make_unique<TFormLogin>([this, answer](const std::string& u, const std::string& p) {
            calls_.emplace_back(u, p);
            return answer;
        });
        form->show();
        form->activateWindow();
        // Keyboard focus needs an active window. A timeout only warns here; the focus checks in
        // the tests then show the effect.
        if (!QTest::qWaitForWindowActive(form.get())) qWarning("sign-in form not active");
        form->User->setFocus();
        return form;
    }
    std::vector<std::pair<std::string, std::string>> calls_;

private slots:
    void init() { calls_.clear(); }

    void hasTheControlsOthersReach() {
        // No sign-in happens in this test, so an empty function is enough.
        TFormLogin form(nullptr);
        QCOMPARE(form.objectName(), QString("FormLogin"));
        QCOMPARE(form.windowTitle(), QString::fromUtf8("系统登录"));
        QCOMPARE(form.size(), QSize(458, 259));
        QVERIFY(!(form.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QCOMPARE(form.findChild<QLabel*>("Image1"), form.Image1);
        QCOMPARE(form.Image1->pixmap().size(), QSize(458, 259));
        for (QLineEdit* box : {form.User, form.PassWd}) {
            QCOMPARE(box->size(), QSize(95, 18));
            QVERIFY(!box->hasFrame());
        }
        QCOMPARE(form.findChild<QLineEdit*>("User"), form.User);
        QCOMPARE(form.findChild<QLineEdit*>("PassWd"), form.PassWd);
        QCOMPARE(form.PassWd->echoMode(), QLineEdit::Password);
        for (QToolButton* b : {form.SpeedButton1, form.SpeedButton2}) {
            QVERIFY(b->autoRaise());
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(form.findChild<QToolButton*>("SpeedButton1"), form.SpeedButton1);
        QCOMPARE(form.findChild<QToolButton*>("SpeedButton2"), form.SpeedButton2);
    }

    void enterMovesToThePasswordThenSignsIn() {
        auto form = Open(SignInResult::Ok);
        // The spaces around the name show that the form passes the text on untrimmed.
        QTest::keyClicks(form->User, " ADMIN ");
        QTest::keyClick(form->User, Qt::Key_Return);
        QVERIFY(form->PassWd->hasFocus());
        // The first Enter may only move the focus; a recorded call here would mean that it had
        // signed in too early.
        QVERIFY(calls_.empty());
        QTest::keyClicks(form->PassWd, "pw");
        // Key_Enter follows Key_Return above, so both keys that map to LoginKey::Enter are
        // exercised.
        QTest::keyClick(form->PassWd, Qt::Key_Enter);
        QCOMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].first, std::string(" ADMIN "));
        QCOMPARE(calls_[0].second, std::string("pw"));
        QVERIFY(form->Result() == ModalResult::Ok);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!form->isVisible());
    }

    void aRefusedSignInKeepsTheFormOpen() {
        auto form = Open(SignInResult::Refused);
        form->User->setText("nobody");
        form->SpeedButton1->click();
        QCOMPARE(calls_.size(), size_t(1));
        QVERIFY(form->Result() == ModalResult::None);
        QVERIFY(form->isVisible());
    }

    void escCancelsFromEitherBox() {
        // Each pass opens a new form, since cancelling hides the old one. The scripted answer is
        // Ok, so a sign-in started by mistake would show up both in the result and in calls_.
        for (bool inPassword : {false, true}) {
            auto form = Open(SignInResult::Ok);
            QLineEdit* box = inPassword ? form->PassWd : form->User;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(form->Result() == ModalResult::Cancel);
            // A QDialog's result is Rejected from the start, so the Cancel result and the hidden
            // form are what prove that the key worked.
            QCOMPARE(form->result(), int(QDialog::Rejected));
            QVERIFY(!form->isVisible());
            QVERIFY(calls_.empty());
        }
    }
};

// The tests create widgets, so a QApplication must exist before this call. The return value is
// non-zero when a test failed.
int RunLoginFormTests(int argc, char** argv) {
    LoginFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "login_form_test.moc"
