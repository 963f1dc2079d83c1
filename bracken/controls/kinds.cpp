#include "core/kinds.h"

#include "controls/animation.h"
#include "controls/combo_box.h"
#include "controls/edit_box.h"
#include "controls/list_box.h"
#include "controls/menu.h"
#include "controls/picture_controls.h"
#include "controls/progress.h"
#include "controls/scroll_bar.h"
#include "controls/scroll_frame.h"
#include "controls/spin.h"
#include "controls/static_controls.h"
#include "controls/tab.h"

#include <iterator>

namespace bracken {

namespace {

// Indexed by ControlDesc kind; NULL: not made by this library.
constexpr ControlFactory kFactories[] = {
    MakeStatic,       // 0 static: text, icon, frame, filled rectangle
    MakeButton,       // 1 push button
    MakeCheckBox,     // 2 check box
    MakeRadioGroup,   // 3 radio group
    MakeComboBox,     // 4 combo box
    MakeListBox,      // 5 list box
    MakeScrollBar,    // 6 horizontal scroll bar
    MakeScrollBar,    // 7 vertical scroll bar
    MakeMenu,         // 8 menu, horizontal pop-up
    MakeMenu,         // 9 menu, vertical pop-up (and every kind above 18)
    MakeEditBox,      // 10 edit box
    MakeSpin,         // 11 spin
    MakeTab,          // 12 tab
    MakeProgress,     // 13 progress
    MakeSlider,       // 14 slider
    MakeAnimation,    // 15 animation
    MakeCycleButton,  // 16 cycle button
    MakeScrollFrame,  // 17 scroll frame
    MakeOwnerDrawn,   // 18 owner-drawn
};
static_assert(std::size(kFactories) == kKindOwnerDrawn + 1);

}  // namespace

ControlFactory FactoryFor(int kind) {
    if (kind < 0) return nullptr;
    if (kind > kKindOwnerDrawn) kind = kKindMenuVertical;
    return kFactories[kind];
}

}  // namespace bracken
