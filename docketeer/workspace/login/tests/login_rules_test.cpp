/*
 * Checks the sign-in rules without a widget: first the key table, then the results left by a
 * sign-in, a cancel and an empty sign-in function. A scripted function hands out prepared answers
 * in order and records the texts it receives, so the tests can check both the outcome and the
 * calls.
 */
#include "docketeer/workspace/login/login_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace docketeer::workspace::login;
using docketeer::database::SignInResult;

TEST(LoginKeys, EnterMovesOnOrSignsInEscCancels) {
    struct Row {
        LoginKey key;
        KeyAction inUser, inPassWd;
    };
    const Row rows[] = {
        {LoginKey::Enter, KeyAction::FocusPassword, KeyAction::SignIn},
        {LoginKey::Escape, KeyAction::Cancel, KeyAction::Cancel},
        {LoginKey::Other, KeyAction::None, KeyAction::None},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(UserKeyDown(r.key), r.inUser);
        EXPECT_EQ(PassWdKeyDown(r.key), r.inPassWd);
    }
}

// A sign-in that answers from a script and records what it was given.
struct ScriptedSignIn {
    std::vector<SignInResult> answers;
    std::vector<std::pair<std::string, std::string>> calls;
    // The returned function keeps a pointer to this object, so the script must stay in place for
    // as long as the rules use it.
    LoginRules::SignInFunction Function() {
        return [this](const std::string& u, const std::string& p) {
            calls.emplace_back(u, p);
            // front() needs an entry: a test must script at least one answer for each sign-in it
            // makes.
            SignInResult r = answers.front();
            answers.erase(answers.begin());
            return r;
        };
    }
};

TEST(LoginRules, OnlyAnOpenDatabaseClosesTheFormWithOk) {
    const SignInResult failures[] = {SignInResult::CreateFailed, SignInResult::ConnectFailed, SignInResult::Refused,
                                     SignInResult::SchemaFailed};
    // Every failure is followed by an Ok on the same rules object, which proves that a failed
    // attempt does not block the next one.
    for (SignInResult failure : failures) {
        // The trace tells which failure value was under test, as all passes share the same lines.
        SCOPED_TRACE(static_cast<int>(failure));
        ScriptedSignIn s;
        s.answers = {failure, SignInResult::Ok};
        LoginRules rules(s.Function());
        // A failure keeps no modal result: the form is used again.
        EXPECT_EQ(rules.Button1Click(" ADMIN ", "x"), ModalResult::None);
        EXPECT_EQ(rules.Result(), ModalResult::None);
        EXPECT_EQ(rules.LastSignIn(), failure);
        EXPECT_EQ(rules.Button1Click("ADMIN", ""), ModalResult::Ok);
        EXPECT_EQ(rules.Result(), ModalResult::Ok);
        // The texts go to the sign-in as typed; it trims them itself.
        ASSERT_EQ(s.calls.size(), 2u);
        EXPECT_EQ(s.calls[0], std::make_pair(std::string(" ADMIN "), std::string("x")));
    }
}

TEST(LoginRules, CancelClosesWithCancelAndSignsNobodyIn) {
    ScriptedSignIn s;
    LoginRules rules(s.Function());
    EXPECT_EQ(rules.Button2Click(), ModalResult::Cancel);
    EXPECT_EQ(rules.Result(), ModalResult::Cancel);
    EXPECT_TRUE(s.calls.empty());
}

TEST(LoginRules, NoSignInFunctionIsAFailureNotACrash) {
    // nullptr makes an empty std::function, the case that Button1Click tests for before calling.
    LoginRules rules(nullptr);
    EXPECT_EQ(rules.Button1Click("ADMIN", ""), ModalResult::None);
}

}  // namespace
