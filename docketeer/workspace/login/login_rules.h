// The rules of the sign-in form: what its two keys do, what the sign-in
// button leaves behind, and the form's modal result. The database work is
// the sign-in function the form is given; the form itself only binds
// widgets to this class.
#pragma once

#include <functional>
#include <string>

#include "docketeer/store/database/sign_in.h"

namespace docketeer::workspace::login {

inline constexpr const char* kCaption = "系统登录";
inline constexpr int kFormWidthPx = 458;
inline constexpr int kFormHeightPx = 259;

enum class ModalResult { None, Ok, Cancel };

enum class LoginKey { Enter, Escape, Other };

/// What a key in one of the two text boxes does.
enum class KeyAction { None, FocusPassword, SignIn, Cancel };

/// Enter in the user box moves on to the password; Esc cancels.
KeyAction UserKeyDown(LoginKey key);
/// Enter in the password box signs in; Esc cancels.
KeyAction PassWdKeyDown(LoginKey key);

class LoginRules {
public:
    /// Opens, creates and upgrades the database as `user`; reports its own
    /// failures to the operator.
    using SignInFunction = std::function<database::SignInResult(const std::string& user, const std::string& password)>;

    explicit LoginRules(SignInFunction signIn) : signIn_(std::move(signIn)) {}

    /// The sign-in button: Ok only when the database is open and the user
    /// accepted. A refused or failed sign-in keeps no modal result, so the
    /// form can be used again.
    ModalResult Button1Click(const std::string& user, const std::string& password);
    /// The cancel button.
    ModalResult Button2Click();

    ModalResult Result() const { return result_; }
    /// The answer of the last sign-in (ConnectFailed before the first).
    database::SignInResult LastSignIn() const { return last_; }

private:
    SignInFunction signIn_;
    ModalResult result_ = ModalResult::None;
    database::SignInResult last_ = database::SignInResult::ConnectFailed;
};

}  // namespace docketeer::workspace::login
