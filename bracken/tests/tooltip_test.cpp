// Tooltips of controls: registration and the text request of each kind.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/testing.h"
#include "windows/main_window.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken::testing {
namespace {

// What Answer was asked and what it will reply. It is global because the callback gets no context
// of its own; SetUp resets it for each test.
struct ProcState {
    TooltipQuery query = {};
    TooltipAnswer answer = {};
    bool answerNull = false;
    int calls = 0;
};
ProcState state;

// Copies the query, so that the tests can look at it after the request is over, and returns a
// pointer to the global answer, which stays valid after the return.
const TooltipAnswer* WINAPI Answer(const TooltipQuery* query) {
    ++state.calls;
    state.query = *query;
    return state.answerNull ? nullptr : &state.answer;
}

LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// Makes one skinned owner window per test and puts controls on it. Tests then either inspect the
// tooltip window or play its part through Ask, so no tip has to appear on screen.
class TooltipTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        state = ProcState{};
        WindowDesc desc = Desc(800, 600);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(4, 4, 1);
        // The string id tests expect this handle back in hinst, which shows that the module is
        // taken from the owner's description.
        desc.stringModule = reinterpret_cast<HMODULE>(0x5150000);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
    }
    // A control window of the plain control class with a base object, as
    // the factory of any kind with tooltips makes it (owner-drawn controls
    // have none).
    HWND Control(const TooltipDesc* tip, DWORD flags = kFlagEnabled) {
        // One array serves all controls of a test, so each call overwrites the element that the
        // previous control was described with.
        tips_[0] = tip;
        ControlDesc desc = {};
        desc.id = 9;
        desc.owner = owner_;
        desc.tooltips = tip ? tips_ : nullptr;
        desc.flags = flags;
        desc.kind = kKindButton;
        desc.sub = &sub_;
        HWND window = CreateControlWindow(desc, owner_, WS_CHILD | WS_VISIBLE);
        ControlWindowRecord* record = bracken::ControlRecordOf(window);
        EXPECT_NE(InstallObject(record, desc, std::make_unique<CBaseControl>(), kClassButton), nullptr);
        // Only a record with a tooltip kind gets a tool, so a control without a tip leaves the
        // owner's tooltip window unmade.
        if (record->tooltipKind) AddControlTool(record);
        return window;
    }
    int ToolCount() const {
        HWND tips = TopLevelRecordOf(owner_)->tooltipWindow;
        return tips ? static_cast<int>(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0)) : 0;
    }
    // The owner's answer to the tooltip's text request for `control`.
    NMTTDISPINFOA Ask(HWND control) {
        NMTTDISPINFOA info = {};
        info.hdr.hwndFrom = TopLevelRecordOf(owner_)->tooltipWindow;
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(control);
        info.hdr.code = TTN_GETDISPINFOA;
        // Says that idFrom is a window handle and not a plain number, as for the tools registered
        // by control window.
        info.uFlags = TTF_IDISHWND;
        EXPECT_EQ(SendMessageA(owner_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info)), 1);
        return info;
    }

    HWND owner_ = nullptr;
    const TooltipDesc* tips_[1] = {};
    OwnerDrawnDesc sub_ = {{0, 0, 10, 10}, Plain};
};

TEST_F(TooltipTest, ControlsWithATooltipAreRegisteredAndRemoved) {
    TooltipDesc text = {kTooltipText, reinterpret_cast<ULONG_PTR>("hello")};
    // The control without a tip has to come first: after the second one the tooltip window exists
    // and its absence could no longer be seen.
    HWND none = Control(nullptr);
    EXPECT_EQ(TopLevelRecordOf(owner_)->tooltipWindow, nullptr);  // made on first use
    HWND with = Control(&text);
    EXPECT_EQ(ToolCount(), 1);
    TTTOOLINFOA info = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = owner_;
    // A tool is found by the pair of hwnd and uId, here the owner and the control's handle.
    info.uId = reinterpret_cast<UINT_PTR>(with);
    ASSERT_TRUE(
        SendMessageA(TopLevelRecordOf(owner_)->tooltipWindow, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.uFlags & (TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP),
              UINT{TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP});
    table().Control_Destroy(with);
    EXPECT_EQ(ToolCount(), 0);
    table().Control_Destroy(none);
}

TEST_F(TooltipTest, TheTooltipWindowIsATopMostPopUp) {
    // A tip that were an ordinary window would take the activation when it
    // shows, cancelling a button's press or starting the window's drag.
    TooltipDesc text = {kTooltipText, reinterpret_cast<ULONG_PTR>("hello")};
    HWND with = Control(&text);
    HWND tips = TopLevelRecordOf(owner_)->tooltipWindow;
    ASSERT_NE(tips, nullptr);
    DWORD style = static_cast<DWORD>(GetWindowLongA(tips, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | TTS_ALWAYSTIP), DWORD{WS_POPUP | TTS_ALWAYSTIP});
    EXPECT_EQ(style & WS_CHILD, 0u);
    EXPECT_NE(GetWindowLongA(tips, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindow(tips, GW_OWNER), owner_);
    table().Control_Destroy(with);
}

TEST_F(TooltipTest, TextRequestsAreAnsweredByKind) {
    char own[] = "own text";
    TooltipDesc text = {kTooltipText, reinterpret_cast<ULONG_PTR>(own)};
    TooltipDesc stringId = {kTooltipStringId, 321};
    TooltipDesc proc = {kTooltipProc, reinterpret_cast<ULONG_PTR>(&Answer)};
    TooltipDesc unknown = {7, 1};

    HWND textControl = Control(&text);
    std::strcpy(own, "changed!");  // the library keeps its own copy
    NMTTDISPINFOA info = Ask(textControl);
    EXPECT_STREQ(info.lpszText, "own text");
    // A null hinst tells the tooltip that lpszText is the string itself. With a module set, as
    // below, lpszText carries a resource id instead.
    EXPECT_EQ(info.hinst, nullptr);

    info = Ask(Control(&stringId));
    EXPECT_EQ(info.hinst, reinterpret_cast<HINSTANCE>(0x5150000));
    EXPECT_EQ(info.lpszText, MAKEINTRESOURCEA(321));

    // An unknown kind and a missing tooltip both give an empty string, never a null pointer, and
    // Ask still expects the request to count as handled.
    info = Ask(Control(&unknown));
    EXPECT_STREQ(info.lpszText, "");
    info = Ask(Control(nullptr));
    EXPECT_STREQ(info.lpszText, "");

    // The low bit set in the flags is expected back as state 1 in the query.
    HWND procControl = Control(&proc, kFlagEnabled | 1);
    state.answer = {kTooltipText, reinterpret_cast<ULONG_PTR>("from proc")};
    info = Ask(procControl);
    EXPECT_STREQ(info.lpszText, "from proc");
    EXPECT_EQ(state.query.control, procControl);
    EXPECT_EQ(state.query.notifyId, 9);
    EXPECT_EQ(state.query.state, 1);
    EXPECT_EQ(state.query.partCode, 0);

    // Changing the answer for the same control shows that the callback's reply is not remembered
    // from the request before.
    state.answer = {kTooltipStringId, 77};
    info = Ask(procControl);
    EXPECT_EQ(info.hinst, reinterpret_cast<HINSTANCE>(0x5150000));
    EXPECT_EQ(info.lpszText, MAKEINTRESOURCEA(77));

    state.answerNull = true;
    info = Ask(procControl);
    EXPECT_STREQ(info.lpszText, "");
    // Three requests to this control made three calls; the null answer is neither retried nor
    // skipped.
    EXPECT_EQ(state.calls, 3);

    // Other notifications are not tooltip requests.
    NMHDR other = {nullptr, 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(SendMessageA(owner_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other)), 0);
}

TEST_F(TooltipTest, CallbackTextsAreCutAt255BytesOnACharacterBoundary) {
    TooltipDesc proc = {kTooltipProc, reinterpret_cast<ULONG_PTR>(&Answer)};
    HWND control = Control(&proc);
    std::string latin(300, 'x');
    state.answer = {kTooltipText, reinterpret_cast<ULONG_PTR>(latin.c_str())};
    EXPECT_EQ(std::string(Ask(control).lpszText), std::string(255, 'x'));

    // 150 double-byte characters (GBK "中"): 127 fit, the 128th would be cut.
    std::string chinese;
    for (int i = 0; i < 150; ++i) chinese += "\xD6\xD0";
    state.answer = {kTooltipText, reinterpret_cast<ULONG_PTR>(chinese.c_str())};
    // 127 pairs take 254 bytes. Byte 255 would be a lead byte without its trail byte, so it is
    // dropped as well.
    EXPECT_EQ(std::string(Ask(control).lpszText), chinese.substr(0, 254));

    // A leading ASCII byte shifts the pairs: 1 + 127 * 2 = 255.
    std::string mixed = "a" + chinese;
    // Here the 127th pair ends exactly at byte 255 and all of it stays. Merely rounding the length
    // down to an even number would fail this case.
    state.answer = {kTooltipText, reinterpret_cast<ULONG_PTR>(mixed.c_str())};
    EXPECT_EQ(std::string(Ask(control).lpszText), mixed.substr(0, 255));
}

}  // namespace
}  // namespace bracken::testing
