// TFormLogin, the sign-in form: a background picture that carries the
// labels, the user and password boxes and two flat buttons over it. The
// rules live in LoginRules; start-up signs in through this form without
// showing it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "docketeer/workspace/login/login_rules.h"

namespace docketeer::workspace::login {

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(LoginRules::SignInFunction signIn, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLineEdit* User = nullptr;
    QLineEdit* PassWd = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // sign in
    QToolButton* SpeedButton2 = nullptr;  // cancel

    /// Signs in with the boxes' texts; closes the form with Ok on success.
    void Button1Click();
    /// Closes the form with Cancel.
    void Button2Click();
    ModalResult Result() const { return rules_.Result(); }
    const LoginRules& Rules() const { return rules_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    /// Esc outside the boxes cancels like the cancel button.
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void Run(KeyAction action);

    LoginRules rules_;
};

/// The background picture of the form with its labels drawn in.
QPixmap LoginBackground();

}  // namespace docketeer::workspace::login
