/*
 * Decides what the sign-in keys mean and which modal result a sign-in or a cancel leaves, without
 * touching a widget.
 */
#include "docketeer/workspace/login/login_rules.h"

namespace docketeer::workspace::login {

KeyAction UserKeyDown(LoginKey key) {
    switch (key) {
        case LoginKey::Enter:
            return KeyAction::FocusPassword;
        case LoginKey::Escape:
            return KeyAction::Cancel;
        default:
            return KeyAction::None;
    }
}

KeyAction PassWdKeyDown(LoginKey key) {
    switch (key) {
        case LoginKey::Enter:
            return KeyAction::SignIn;
        case LoginKey::Escape:
            return KeyAction::Cancel;
        default:
            return KeyAction::None;
    }
}

// The result is reset before the sign-in runs, so an earlier Ok or Cancel cannot outlast a failed
// attempt. An empty function counts as ConnectFailed and is not called, as calling it would throw.
ModalResult LoginRules::Button1Click(const std::string& user, const std::string& password) {
    result_ = ModalResult::None;
    last_ = signIn_ ? signIn_(user, password) : database::SignInResult::ConnectFailed;
    if (last_ == database::SignInResult::Ok) result_ = ModalResult::Ok;
    return result_;
}

ModalResult LoginRules::Button2Click() {
    result_ = ModalResult::Cancel;
    return result_;
}

}  // namespace docketeer::workspace::login
