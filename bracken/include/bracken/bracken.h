// Bracken: skinned windows and controls behind one export.
//
// The host loads Bracken.dll, calls ControlInterface() and from then on
// reaches everything through the 104 slots of ControlEntryTable; every control
// and window is addressed by its window handle.
//
// Notes:
// (1) Binary interface. The library ships as 32-bit (i686): there every record
//     below has exactly the size and offsets given beside it (checked at
//     compile time). A 64-bit build of the same sources widens pointers,
//     handles and the slots of the tables to 8 bytes; nothing else changes.
// (2) Calling convention: every slot, every callback and both outside tables
//     use WINAPI (stdcall on i686), like IsWindowEnabled and EnableWindow,
//     which themselves fill slots 95 and 96.
// (3) Text is ANSI, code page 936 (double-byte aware).
// (4) Answers, never exceptions: 1/0, an index or -1, a window or NULL. The
//     library owns every GDI object and DIB it makes; images the host passes
//     stay the host's.
// (5) One thread: the host's user-interface thread.
// (6) Do not include <windowsx.h> before this header: its macros share names
//     with several slots.
#pragma once

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- constants

/// `ControlDesc::kind`.
enum ControlKind {
    kKindStatic = 0,  ///< subtype 3 text, 7 icon, 9 frame, 10 filled rectangle
    kKindButton = 1,
    kKindCheckBox = 2,
    kKindRadioGroup = 3,
    kKindComboBox = 4,
    kKindListBox = 5,
    kKindHScrollBar = 6,
    kKindVScrollBar = 7,
    kKindMenuHorizontal = 8,
    kKindMenuVertical = 9,  ///< also every kind above kKindOwnerDrawn
    kKindEditBox = 10,
    kKindSpin = 11,
    kKindTab = 12,
    kKindProgress = 13,
    kKindSlider = 14,
    kKindAnimation = 15,
    kKindCycleButton = 16,
    kKindScrollFrame = 17,
    kKindOwnerDrawn = 18,  ///< the host's own window procedure gets every message
};

/// `ControlDesc::flags`.
enum ControlFlags {
    kFlagCheckMask = 0xFF,  ///< check state byte
    kFlagEnabled = 0x100,
    kFlagHidden = 0x200,
    kFlagUnscaledImages = 0x400,
    kFlagTextWordBreak = 0x800,
    kFlagTextKeepTop = 0x1000,
    kFlagTextUnderline = 0x2000,
    kFlagTextBold = 0x4000,
    kFlagTextItalic = 0x8000,
    kFlagTextDragsWindow = 0x10000,
    kFlagTextShrinkToFit = 0x800000,
    kFlagAutoRepeat = 0x400000,
    kFlagPressed = 0x20000,  ///< library state bits: cleared at creation
    kFlagInside = 0x40000,
    kFlagHover = 0x80000,
    kFlagToggle = 0x100000,
    kFlagReserved = 0x200000,
    kFlagLibraryState = 0x3E0000,
};

/// `ShapeDesc::kind`.
enum ShapeKind { kShapeRect = 0, kShapeRoundRect = 1, kShapeEllipse = 2, kShapePolygon = 3 };

/// Image source kinds of `PictureDesc`, `WindowDesc` backgrounds and strips.
enum ImageSource {
    kImageResource = 2,      ///< resource image id in the window's resource module
    kImageFile = 4,          ///< file name, relative to the window's image folder
    kImageCallerDib = 5,     ///< a fixed packed DIB (40-byte header); stays the caller's
    kImageCallerBitmap = 6,  ///< an HBITMAP; stays the caller's
    kImageFileAlt = 11,      ///< window backgrounds only: a file, as kind 4
};

/// `NotifyRecord::code`.
enum NotifyCode {
    kNotifyClicked = 0,
    kNotifyUnchecked = 1,
    kNotifySelChanged = 2,
    kNotifyMenuOpening = 3,
    kNotifyLineForward = 4,
    kNotifyLineBack = 5,
    kNotifyPageForward = 6,
    kNotifyPageBack = 7,
    kNotifySliderDragging = 8,
    kNotifyThumbDragging = 9,
    kNotifySliderReleased = 10,
    kNotifyEditCommit = 11,
    kNotifyEditChanged = 13,
    kNotifyPointerEntered = 14,
    kNotifyPointerLeft = 15,
    kNotifyMeasure = -1,
};

/// `TooltipDesc::kind`.
enum TooltipKind { kTooltipProc = 1, kTooltipStringId = 2, kTooltipText = 3 };

/// Tooltip text requests carry this notification code (TTN_GETDISPINFOA).
enum { kTooltipTextRequest = -520 };

/// Number of `ClassCursorWords`.
enum { kClassCursorWordCount = 11 };

// ------------------------------------------------------------------ records

/// The outline of a picture or window (28 bytes on i686).
typedef struct ShapeDesc {
    int32_t kind;  ///< ShapeKind; any other value makes a picture fail to load
    union {
        RECT rect;  ///< kinds 0, 1, 2: bounding rectangle, design units
        struct {
            int32_t count;        ///< number of points
            const POINT* points;  ///< x, y pairs, design units
        } polygon;                ///< kind 3
    };
    int32_t cornerWidth;   ///< kind 1: corner ellipse width
    int32_t cornerHeight;  ///< kind 1: corner ellipse height
} ShapeDesc;

/// A reference to one image: a resource id, a file name, a DIB or an HBITMAP,
/// by the source kind that goes with it.
typedef ULONG_PTR ImageRef;

/// A shape and up to six state images (56 bytes on i686). States: 0 normal,
/// 1 pressed or checked, 2 disabled, 3 checked and disabled, 4 hot, 5 hot and
/// pressed or checked. A zero reference leaves a state without image (painted
/// with image 0).
typedef struct PictureDesc {
    ShapeDesc shape;
    int32_t source;  ///< ImageSource 2, 4, 5 or 6
    ImageRef images[6];
} PictureDesc;

/// Kind 1: value is a TooltipProc; 2: a string id of the window's string
/// module; 3: a text (copied). Anything else: no tooltip. (8 bytes on i686.)
typedef struct TooltipDesc {
    int32_t kind;
    ULONG_PTR value;
} TooltipDesc;

/// What a TooltipProc is asked.
typedef struct TooltipQuery {
    HWND control;
    int32_t notifyId;
    int32_t state;     ///< low byte of the control's flags (check state)
    int32_t partCode;  ///< the control's part code, 0 when it is -1 or 4
} TooltipQuery;

/// What a TooltipProc answers: kind 2 = string id; any other kind = text,
/// of which the first 255 bytes are shown.
typedef struct TooltipAnswer {
    int32_t kind;
    ULONG_PTR value;
} TooltipAnswer;

/// Handed to NotifyProc; valid only during the call (16 bytes on i686).
typedef struct NotifyRecord {
    HWND control;
    int32_t id;
    int32_t code;    ///< NotifyCode
    LONG_PTR value;  ///< integer, float bits or text pointer, by code
} NotifyRecord;

/// Signed range in the order max, value, min (12 bytes).
typedef struct IntRange {
    int32_t max;
    int32_t value;
    int32_t min;
} IntRange;

/// Float range in the opposite order: min, value, max (12 bytes).
typedef struct FloatRange {
    float min;
    float value;
    float max;
} FloatRange;

typedef int(WINAPI* NotifyProc)(NotifyRecord* record);
typedef const TooltipAnswer*(WINAPI* TooltipProc)(const TooltipQuery* query);
/// Returns 0 to refuse closing.
typedef int(WINAPI* CloseProc)(HWND window);
/// Returns nonzero when it handled the character.
typedef int(WINAPI* CharProc)(HWND window, WPARAM code, LPARAM keyData);
/// Custom main windows: returns nonzero when it handled the message.
typedef int(WINAPI* MessageProc)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/// Everything Control_Create needs (40 bytes on i686).
typedef struct ControlDesc {
    int32_t id;                          ///< menu id and notification id
    HWND owner;                          ///< a window made by this library
    const TooltipDesc* const* tooltips;  ///< element 0: the control's own; or NULL
    uint32_t flags;                      ///< ControlFlags
    int32_t kind;                        ///< ControlKind
    NotifyProc notify;                   ///< or NULL
    const void* sub;                     ///< the kind's sub-record
    HWND host;                           ///< actual parent; NULL: the owner
    ULONG_PTR unused;                    ///< not read
    HWND ownerControl;                   ///< set by combo boxes for their lists
} ControlDesc;

/// Sub-record of kind 1.
typedef struct ButtonDesc {
    const PictureDesc* picture;
} ButtonDesc;

/// Sub-record of kind 14. Track points in design units, host window client
/// coordinates; the thumb's edge travels from start to end.
typedef struct SliderDesc {
    POINT start;
    POINT end;
    int32_t valueAtEnd;
    int32_t unused;
    int32_t valueAtStart;
    IntRange range;  ///< allowed values and the current one
    int32_t cursorWord;
    int32_t vertical;  ///< nonzero: the track runs down
    const PictureDesc* thumb;
} SliderDesc;

/// One state of a cycle button: its six images by source kind (28 bytes on i686).
typedef struct CycleState {
    int32_t source;
    ImageRef images[6];
} CycleState;

/// Sub-record of kind 16: `count` CycleState records follow `shape`.
typedef struct CycleDesc {
    int32_t count;
    int32_t initial;
    ShapeDesc shape;
    CycleState states[1];  ///< `count` of them
} CycleDesc;

/// `TextDesc::source`: the text is a string id of the window's string module;
/// any other value: `text` points to the text (0 also means "no label" for a
/// check-box label).
enum { kTextSourceStringId = 2 };

/// A static text or a label (40 bytes on i686). Colours are COLORREFs.
typedef struct TextDesc {
    RECT rect;  ///< design units
    int32_t source;
    ULONG_PTR text;  ///< LPCSTR, or a string id for source 2
    UINT format;     ///< DrawText flags
    COLORREF colour;
    COLORREF colourDisabled;
    COLORREF background;  ///< (COLORREF)-1: transparent
} TextDesc;

/// Sub-record of kind 2: the box picture (or NULL) and its label (or NULL; a
/// label is made only when its source word is nonzero).
typedef struct CheckBoxDesc {
    const PictureDesc* picture;
    const TextDesc* label;
} CheckBoxDesc;

/// Sub-record of kind 3: `count` items; item i is drawn from pictures[i] and
/// labelled by labels[i] (labels may be NULL).
typedef struct RadioDesc {
    int32_t initial;  ///< index of the item checked at creation
    int32_t count;
    const PictureDesc* pictures;
    const TextDesc* labels;
} RadioDesc;

/// One frame of an animation (8 bytes on i686; the second word is not read).
typedef struct AnimationFrame {
    ImageRef image;
    ULONG_PTR unused;
} AnimationFrame;

/// Sub-record of kind 15: `count` frames follow the source word.
typedef struct AnimationDesc {
    int32_t count;
    int32_t initial;
    int32_t intervalMs;  ///< 0: no timer; 1 to 99 count as 100
    ShapeDesc shape;
    int32_t source;
    AnimationFrame frames[1];  ///< `count` of them
} AnimationDesc;

/// `EditDesc::mode`.
enum EditMode { kEditInteger = 0, kEditFloat = 1, kEditText = 2 };

/// Sub-record of kind 10 (60 bytes on i686).
typedef struct EditDesc {
    RECT rect;          ///< design units, host client coordinates
    int32_t alignment;  ///< 0 left, 1 centred, 2 right; others count as 0
    COLORREF colour;
    COLORREF colourDisabled;
    int32_t mode;  ///< EditMode; any other value fails the creation
    union {
        IntRange intRange;      ///< integer mode
        FloatRange floatRange;  ///< float mode
        LPCSTR text;            ///< text mode: the initial text
    };
    int32_t decimals;               ///< float mode
    int32_t limit;                  ///< text mode: characters
    int32_t readOnly;               ///< stored; no effect on the box
    const PictureDesc* background;  ///< image 0 enabled, 2 disabled; or NULL
} EditDesc;

/// Sub-record of kind 0: `subtype` 3 text, 7 icon, 9 frame, 10 filled
/// rectangle; `record` points at that subtype's record.
typedef struct StaticDesc {
    int32_t subtype;
    const void* record;
} StaticDesc;

/// `FrameDesc::style`; any other style draws nothing.
enum FrameStyle { kFrameRaised = 0, kFrameSunken = 1, kFrameEtched = 2 };
/// `FrameDesc::penSource`: the pens are the host's handles; any other value: colours.
enum { kPenSourceHandles = 5 };
/// `RectangleDesc::fillSource`: the brushes are the host's handles; any other value: colours.
enum { kFillSourceHandles = 3 };

/// A frame (40 bytes on i686). Edge words are HPEN handles or COLORREFs by
/// `penSource`; handles stay the host's.
typedef struct FrameDesc {
    RECT rect;  ///< design units
    int32_t style;
    int32_t penSource;
    ULONG_PTR light, dark, lightDisabled, darkDisabled;
} FrameDesc;

/// A frame with a fill (52 bytes on i686). Fill words are HBRUSH handles or
/// COLORREFs by `fillSource`; handles stay the host's.
typedef struct RectangleDesc {
    FrameDesc frame;
    int32_t fillSource;
    ULONG_PTR fill, fillDisabled;
} RectangleDesc;

/// Sub-record of kind 18: the control's rectangle in design units and the
/// host's window procedure, which gets every message of the control window.
typedef struct OwnerDrawnDesc {
    RECT rect;
    WNDPROC proc;
} OwnerDrawnDesc;

/// Everything needed to create a top-level window (148 bytes on i686).
typedef struct WindowDesc {
    HINSTANCE instance;
    HMODULE resourceModule;  ///< resource images and dialog templates
    HMODULE stringModule;    ///< tooltip string ids
    HWND parent;
    CloseProc closeProc;
    LPCSTR caption;          ///< non-empty: application-window extended style
    int32_t centre;          ///< nonzero: centred on the screen
    int32_t dialogTemplate;  ///< Window_CreateSkinned: nonzero makes a service dialog
    DWORD style;
    int32_t designWidth;
    int32_t designHeight;
    int32_t firstControlId;  ///< kept; nothing depends on it
    int32_t classCursorWords[kClassCursorWordCount];
    ShapeDesc shape;           ///< the window's outline, design units
    int32_t backgroundSource;  ///< 2, 4 or 11, 5, 6
    ImageRef background;
    MessageProc messageProc;  ///< custom main windows only
    LPCSTR imageFolder;       ///< or NULL: file names as given
    ULONG_PTR unused;         ///< not read
    CharProc charProc;        ///< or NULL
    uint8_t flags;            ///< bit 0: created hidden
    uint8_t padding[3];
} WindowDesc;

enum { kWindowCreateHidden = 1 };

/// The pieces of a strip (36 bytes on i686). Caps are used only when endCap is
/// set, and then both must be.
typedef struct StripPieces {
    PictureDesc* single;  ///< mode 1
    PictureDesc* unused[4];
    PictureDesc* middle;
    PictureDesc* overlay;
    PictureDesc* endCap;
    PictureDesc* startCap;
} StripPieces;

enum StripMode { kStripSingle = 1, kStripHorizontal = 6, kStripVertical = 7 };

/// Argument of Picture_LayoutStrip (16 bytes on i686).
typedef struct StripLayout {
    HMODULE module;      ///< resource images
    const RECT* target;  ///< pixels
    int32_t mode;        ///< StripMode
    StripPieces* pieces;
} StripLayout;

/// What CommonServiceTable::screenInfo points to (first 72 bytes).
typedef struct ScreenInfo {
    int32_t width;
    int32_t height;
    uint8_t other[60];
    uint16_t horizontalSpacing;
    uint16_t verticalSpacing;
} ScreenInfo;

/// {module, 1, image id}, the argument of LoadResourceImage.
typedef struct ResourceImageRef {
    HMODULE module;
    int32_t type;
    int32_t id;
} ResourceImageRef;

/// The common-service library's table (export "CommonService"); slot 0 of
/// ControlEntryTable points to it. Slots not used by the library are left out
/// of the names; their places are kept.
typedef struct CommonServiceTable {
    const ScreenInfo* screenInfo;                    // 0
    ULONG_PTR reserved1;                             // 4
    int(WINAPI* CheckVersion)(const WORD* version);  // 8
    void(WINAPI* Release)(void);                     // 12
    HWND(WINAPI* CreateSkinnedDialog)
    (HINSTANCE instance, HMODULE resources, int templateId, HWND parent, DLGPROC proc, const WindowDesc* param,
     LPARAM zero);                                                    // 16
    HGLOBAL(WINAPI* LoadResourceImage)(const ResourceImageRef* ref);  // 20
    HGLOBAL(WINAPI* BitmapToDib)(HBITMAP bitmap);                     // 24
    HGLOBAL(WINAPI* LoadFileImage)(LPCSTR path);                      // 28
    HGLOBAL(WINAPI* DuplicateDib)(HGLOBAL dib);                       // 32
    ULONG_PTR reserved9;                                              // 36
    ULONG_PTR reserved10;                                             // 40
    HBITMAP(WINAPI* DibToBitmap)(HGLOBAL dib);                        // 44
    HGLOBAL(WINAPI* ScaleDib)(HGLOBAL dib, int width, int height);    // 48
} CommonServiceTable;

// ------------------------------------------ lists, menus, scroll bars, tabs

struct EditDesc;
struct TextDesc;

/// `BkgndDesc::style`: the frame styles. `penSource` 5 and `fillSource` 3
/// name handles (their colours are used), any other value colours.
/// A bordered background (40 bytes on i686).
typedef struct BkgndDesc {
    RECT rect;  ///< design units, host window client coordinates
    int32_t style;
    int32_t penSource;
    ULONG_PTR light, dark;
    int32_t fillSource;
    ULONG_PTR fill;
} BkgndDesc;

/// The scroll bar of a list (36 bytes on i686, laid out as StripPieces):
/// both arrows are required.
typedef struct ListScrollLayout {
    ULONG_PTR unused[4];
    int32_t pageSize;
    PictureDesc* track;
    PictureDesc* thumb;
    PictureDesc* down;
    PictureDesc* up;
} ListScrollLayout;

/// Sub-record of kind 5 (64 bytes on i686).
typedef struct ListDesc {
    BkgndDesc background;
    COLORREF textColour;
    COLORREF disabledTextColour;
    COLORREF highlight;                 ///< while the list has no focus
    COLORREF focusHighlight;            ///< while it has the focus
    int32_t multiple;                   ///< nonzero: multiple selection
    const ListScrollLayout* scrollBar;  ///< or NULL: no scroll bar
} ListDesc;

/// Sub-record of kind 4. The edit part's record is copied and adjusted, never
/// written.
typedef struct ComboDesc {
    int32_t editable;
    const struct EditDesc* edit;
    const PictureDesc* button;
    const ListDesc* list;  ///< its rectangle: where the list opens
} ComboDesc;

/// Sub-record of kinds 8 and 9: `count` pictures, one per item.
typedef struct MenuDesc {
    int32_t count;
    int32_t current;
    const BkgndDesc* popup;  ///< its rectangle is not used
    const PictureDesc* items;
} MenuDesc;

/// Sub-record of kinds 6 and 7 (36 bytes on i686). Arrows are made only when
/// both are given.
typedef struct ScrollBarDesc {
    int32_t max;
    int32_t position;
    int32_t min;
    int32_t paging;  ///< 1: clicks on the track do not move the bar
    int32_t pageSize;
    const PictureDesc* track;
    const PictureDesc* thumb;
    const PictureDesc* forward;
    const PictureDesc* back;
} ScrollBarDesc;

/// Sub-record of kind 11; the edit box's IntRange is the spin's range and value.
typedef struct SpinDesc {
    const PictureDesc* up;
    const PictureDesc* down;
    int32_t step;
    const struct EditDesc* edit;
} SpinDesc;

/// Sub-record of kind 13.
typedef struct ProgressDesc {
    const struct TextDesc* caption;  ///< or NULL
    const struct TextDesc* percent;  ///< required; its source and text are replaced in a copy
    uint32_t total;                  ///< 0 counts as 1
    int32_t mode;                    ///< nonzero: the bar is uncovered; 0: it slides in
    RECT rect;                       ///< design units
    int32_t barOffset;               ///< pixels
    const PictureDesc* bar;
} ProgressDesc;

/// `ScrollFrameDesc::type`.
enum ScrollFrameType { kFrameBackgroundWindow = 0, kFrameBackgroundDrawn = 1, kFrameBackgroundPicture = 2 };

/// Sub-record of kind 17. The bars' records are copied and adjusted, never
/// written.
typedef struct ScrollFrameDesc {
    int32_t type;
    const void* background;  ///< RECT, RectangleDesc or PictureDesc by type
    const ScrollBarDesc* horizontal;
    const ScrollBarDesc* vertical;
} ScrollFrameDesc;

/// Sub-record of kind 12: one polygon picture per page (ear and body),
/// images 0, 1, 2 normal, selected, disabled.
typedef struct TabDesc {
    int32_t initial;
    int32_t count;
    const PictureDesc* pages;
} TabDesc;

/// Argument of Tab_SetPageImages: three references (normal, selected, disabled).
typedef struct PageImageSet {
    int32_t source;
    const ImageRef* images;
} PageImageSet;

// ------------------------------------------------------------ the function table

/// ControlEntryTable: 104 slots, filled at attach; Service (slot 0) is set
/// last and only when the attach succeeded.
typedef struct ControlEntryTable {
    const CommonServiceTable* Service;                                               // 0
    int(WINAPI* Control_IsEnabledAndVisible)(HWND control);                          // 1
    void(WINAPI* Control_Enable)(HWND control, int enable);                          // 2
    void(WINAPI* Control_Show)(HWND control, int show);                              // 3
    void(WINAPI* Control_Destroy)(HWND control);                                     // 4
    int(WINAPI* Control_GetRect)(HWND control, RECT* rect, int screen);              // 5
    int(WINAPI* Button_GetState)(HWND control);                                      // 6
    void(WINAPI* Button_SetState)(HWND control, int image);                          // 7
    int(WINAPI* CheckBox_GetCheck)(HWND control);                                    // 8
    int(WINAPI* CheckBox_SetCheck)(HWND control, int check);                         // 9
    int(WINAPI* RadioButton_GetSelection)(HWND control);                             // 10
    int(WINAPI* RadioButton_GetItemCheck)(HWND control, int index);                  // 11
    int(WINAPI* RadioButton_SetSelection)(HWND control, int index);                  // 12
    void(WINAPI* RadioButton_SetItemState)(HWND control, int index, int state);      // 13
    int(WINAPI* RadioButton_GetItemState)(HWND control, int index);                  // 14
    int(WINAPI* Menu_GetSelection)(HWND control);                                    // 15
    int(WINAPI* Menu_SetSelection)(HWND control, int index);                         // 16
    int(WINAPI* Menu_DisableItem)(HWND control, int index, int unused);              // 17
    int(WINAPI* Menu_HideItem)(HWND control, int index, int unused);                 // 18
    int(WINAPI* ScrollBar_SetPos)(HWND control, int position);                       // 19
    void(WINAPI* ScrollBar_SetRange)(HWND control, int min, int max, int position);  // 20
    int(WINAPI* ScrollBar_GetPos)(HWND control);                                     // 21
    int(WINAPI* ScrollBar_GetRange)(HWND control, int* min, int* max);               // 22
    int(WINAPI* ComboBox_AddString)(HWND control, LPCSTR text);                      // 23
    int(WINAPI* ComboBox_InsertString)(HWND control, LPCSTR text, int index);        // 24
    int(WINAPI* ComboBox_DeleteString)(HWND control, int index);                     // 25
    int(WINAPI* ComboBox_FindStringExact)(HWND control, int start, LPCSTR text);     // 26
    int(WINAPI* ComboBox_GetCurSel)(HWND control);                                   // 27
    int(WINAPI* ComboBox_SetCurSel)(HWND control, int index);                        // 28
    int(WINAPI* ComboBox_GetCount)(HWND control);                                    // 29
    int(WINAPI* ComboBox_GetTextLength)(HWND control, int unused);                   // 30
    int(WINAPI* ComboBox_GetText)(HWND control, int index, LPSTR buffer);            // 31
    int(WINAPI* ComboBox_SelectString)(HWND control, int start, LPCSTR text);        // 32
    int(WINAPI* ComboBox_SetItemData)(HWND control, int index, LONG_PTR data);       // 33
    LONG_PTR(WINAPI* ComboBox_GetItemData)(HWND control, int index);                 // 34
    void(WINAPI* EditBox_SetTextLimit)(HWND control, int limit);                     // 35
    int(WINAPI* EditBox_GetTextLimit)(HWND control);                                 // 36
    void(WINAPI* EditBox_SetIntRange)(HWND control, const IntRange* range);          // 37
    IntRange*(WINAPI* EditBox_GetIntRange)(HWND control);                            // 38
    void(WINAPI* EditBox_SetFloatRange)(HWND control, const FloatRange* range,
                                        int decimals);                      // 39
    FloatRange*(WINAPI* EditBox_GetFloatRange)(HWND control);               // 40
    int(WINAPI* EditBox_GetText)(HWND control, LPSTR buffer, int size);     // 41
    int(WINAPI* EditBox_GetInt)(HWND control);                              // 42
    float(WINAPI* EditBox_GetFloat)(HWND control);                          // 43
    int(WINAPI* EditBox_SetText)(HWND control, LPCSTR text);                // 44
    int(WINAPI* EditBox_SetInt)(HWND control, int value);                   // 45
    int(WINAPI* EditBox_SetFloat)(HWND control, float value);               // 46
    void(WINAPI* EditBox_SetFocus)(HWND control);                           // 47
    int(WINAPI* ListBox_AddString)(HWND control, LPCSTR text, int unused);  // 48
    int(WINAPI* ListBox_InsertString)(HWND control, LPCSTR text, int index,
                                      int unused);                                            // 49
    int(WINAPI* ListBox_DeleteString)(HWND control, int index, int unused);                   // 50
    int(WINAPI* ListBox_FindStringExact)(HWND control, int start, LPCSTR text);               // 51
    int(WINAPI* ListBox_GetCount)(HWND control);                                              // 52
    int(WINAPI* ListBox_GetCurSel)(HWND control);                                             // 53
    int(WINAPI* ListBox_SetCurSel)(HWND control, int index);                                  // 54
    int(WINAPI* ListBox_GetSel)(HWND control, int index);                                     // 55
    int(WINAPI* ListBox_SetSel)(HWND control, int index, int select);                         // 56
    int(WINAPI* ListBox_GetSelCount)(HWND control);                                           // 57
    HGLOBAL(WINAPI* ListBox_GetSelItems)(HWND control);                                       // 58
    int(WINAPI* ListBox_GetTextLen)(HWND control, int index);                                 // 59
    int(WINAPI* ListBox_GetText)(HWND control, int index, LPSTR buffer);                      // 60
    int(WINAPI* ListBox_SelectString)(HWND control, int start, LPCSTR text);                  // 61
    int(WINAPI* ListBox_SetItemData)(HWND control, int index, LONG_PTR data);                 // 62
    LONG_PTR(WINAPI* ListBox_GetItemData)(HWND control, int index);                           // 63
    int(WINAPI* Spin_GetValue)(HWND control);                                                 // 64
    int(WINAPI* Spin_SetValue)(HWND control, int value);                                      // 65
    IntRange*(WINAPI* Spin_GetRange)(HWND control);                                           // 66
    void(WINAPI* Spin_SetRange)(HWND control, const IntRange* range);                         // 67
    void(WINAPI* Spin_SetFocus)(HWND control);                                                // 68
    HWND(WINAPI* Tab_AddPageControl)(HWND control, int page, const ControlDesc* desc);        // 69
    void(WINAPI* Tab_RemovePageControl)(HWND control, int page, HWND child);                  // 70
    int(WINAPI* Tab_EnablePage)(HWND control, int page, int enable);                          // 71
    int(WINAPI* Tab_GetCurSel)(HWND control);                                                 // 72
    int(WINAPI* Tab_SetCurSel)(HWND control, int page);                                       // 73
    int(WINAPI* Tab_SetPageImages)(HWND control, int page, const struct PageImageSet* set);   // 74
    int(WINAPI* Progress_StepBy)(HWND control, int count);                                    // 75
    int(WINAPI* Text_SetText)(HWND control, LPCSTR text);                                     // 76
    void(WINAPI* MovingObj_SetRange)(HWND control, const IntRange* range, int move);          // 77
    int(WINAPI* Animation_GetFrame)(HWND control);                                            // 78
    int(WINAPI* Animation_SetFrame)(HWND control, int frame);                                 // 79
    int(WINAPI* CycleButton_GetState)(HWND control);                                          // 80
    int(WINAPI* CycleButton_SetState)(HWND control, int state);                               // 81
    int(WINAPI* CycleButton_SetItemValue)(HWND control, int state, LONG_PTR value);           // 82
    LONG_PTR(WINAPI* CycleButton_GetItemValue)(HWND control, int state);                      // 83
    HWND(WINAPI* ScrollFrame_AddChild)(HWND control, const ControlDesc* desc, int scrollTo);  // 84
    void(WINAPI* ScrollFrame_RemoveChild)(HWND control, HWND child);                          // 85
    int(WINAPI* ScrollFrame_SetScrollPos)(HWND control, int position, int vertical);          // 86
    int(WINAPI* ScrollFrame_GetScrollPos)(HWND control, int vertical);                        // 87
    int(WINAPI* ScrollFrame_GetScrollRange)(HWND control, int* min, int* max,
                                            int vertical);                                // 88
    int(WINAPI* ScrollFrame_Reserved)(HWND control, LONG_PTR unused1, LONG_PTR unused2);  // 89
    int(WINAPI* Library_CheckVersion)(const WORD* version);                               // 90
    void(WINAPI* TraceStub)(void);                                                        // 91
    HWND(WINAPI* Window_CreateSkinned)(const WindowDesc* desc);                           // 92
    HWND(WINAPI* Window_CreateCustom)(const WindowDesc* desc);                            // 93
    HWND(WINAPI* Control_Create)(const ControlDesc* desc);                                // 94
    BOOL(WINAPI* IsWindowEnabled)(HWND window);                                           // 95
    BOOL(WINAPI* EnableWindow)(HWND window, BOOL enable);                                 // 96
    BOOL(WINAPI* Window_Show)(HWND window, int show);                                     // 97
    BOOL(WINAPI* Window_Destroy)(HWND window);                                            // 98
    int(WINAPI* Picture_LayoutStrip)(const StripLayout* layout);                          // 99
    void(WINAPI* Window_GetScale)(HWND window, double* scale);                            // 100
    int(WINAPI* Window_MeasureShape)(HWND window, const ShapeDesc* shape, SIZE* size);    // 101
    int(WINAPI* Control_GetId)(HWND control);                                             // 102
    int(WINAPI* StubZero2)(LONG_PTR word1, LONG_PTR word2);                               // 103
} ControlEntryTable;

enum { kControlEntryCount = 104 };

/// The one export of Bracken.dll.
typedef ControlEntryTable*(WINAPI* ControlInterfaceProc)(void);

#ifdef __cplusplus
}  // extern "C"
#endif

// ------------------------------------------------------------ layout checks
#ifdef __cplusplus
#include <cstddef>
#define BRACKEN_SLOT(table, field, slot) \
    static_assert(offsetof(table, field) == (slot) * sizeof(void*), #field " is not at its slot")
BRACKEN_SLOT(ControlEntryTable, Control_Destroy, 4);
BRACKEN_SLOT(ControlEntryTable, ComboBox_AddString, 23);
BRACKEN_SLOT(ControlEntryTable, EditBox_SetTextLimit, 35);
BRACKEN_SLOT(ControlEntryTable, ListBox_AddString, 48);
BRACKEN_SLOT(ControlEntryTable, Spin_GetValue, 64);
BRACKEN_SLOT(ControlEntryTable, Text_SetText, 76);
BRACKEN_SLOT(ControlEntryTable, ScrollFrame_AddChild, 84);
BRACKEN_SLOT(ControlEntryTable, Library_CheckVersion, 90);
BRACKEN_SLOT(ControlEntryTable, Control_Create, 94);
BRACKEN_SLOT(ControlEntryTable, Window_Destroy, 98);
BRACKEN_SLOT(ControlEntryTable, Control_GetId, 102);
static_assert(sizeof(ControlEntryTable) == kControlEntryCount * sizeof(void*), "104 slots");
BRACKEN_SLOT(CommonServiceTable, CheckVersion, 2);
BRACKEN_SLOT(CommonServiceTable, Release, 3);
BRACKEN_SLOT(CommonServiceTable, CreateSkinnedDialog, 4);
BRACKEN_SLOT(CommonServiceTable, LoadResourceImage, 5);
BRACKEN_SLOT(CommonServiceTable, BitmapToDib, 6);
BRACKEN_SLOT(CommonServiceTable, LoadFileImage, 7);
BRACKEN_SLOT(CommonServiceTable, DuplicateDib, 8);
BRACKEN_SLOT(CommonServiceTable, DibToBitmap, 11);
BRACKEN_SLOT(CommonServiceTable, ScaleDib, 12);
#undef BRACKEN_SLOT
static_assert(offsetof(ScreenInfo, horizontalSpacing) == 68 && offsetof(ScreenInfo, verticalSpacing) == 70,
              "screen spacings");

#if defined(__i386__) || defined(_M_IX86)
// The shipped 32-bit layout, byte for byte.
static_assert(sizeof(ShapeDesc) == 28 && offsetof(ShapeDesc, polygon.count) == 4 &&
                  offsetof(ShapeDesc, polygon.points) == 8 && offsetof(ShapeDesc, cornerWidth) == 20 &&
                  offsetof(ShapeDesc, cornerHeight) == 24,
              "ShapeDesc");
static_assert(sizeof(PictureDesc) == 56 && offsetof(PictureDesc, source) == 28 && offsetof(PictureDesc, images) == 32,
              "PictureDesc");
static_assert(sizeof(TooltipDesc) == 8 && offsetof(TooltipDesc, value) == 4, "TooltipDesc");
static_assert(sizeof(TooltipQuery) == 16 && sizeof(TooltipAnswer) == 8, "tooltip query");
static_assert(sizeof(NotifyRecord) == 16 && offsetof(NotifyRecord, code) == 8 && offsetof(NotifyRecord, value) == 12,
              "NotifyRecord");
static_assert(sizeof(IntRange) == 12 && offsetof(IntRange, min) == 8, "IntRange");
static_assert(offsetof(SliderDesc, range) == 28 && offsetof(SliderDesc, thumb) == 48, "SliderDesc");
static_assert(sizeof(FrameDesc) == 40 && sizeof(RectangleDesc) == 52 && offsetof(RectangleDesc, fill) == 44,
              "frame records");
static_assert(sizeof(FloatRange) == 12 && offsetof(FloatRange, max) == 8, "FloatRange");
static_assert(sizeof(TextDesc) == 40 && offsetof(TextDesc, source) == 16 && offsetof(TextDesc, format) == 24 &&
                  offsetof(TextDesc, background) == 36,
              "TextDesc");
static_assert(sizeof(RadioDesc) == 16 && offsetof(RadioDesc, labels) == 12, "RadioDesc");
static_assert(offsetof(AnimationDesc, shape) == 12 && offsetof(AnimationDesc, source) == 40 &&
                  offsetof(AnimationDesc, frames) == 44 && sizeof(AnimationFrame) == 8,
              "AnimationDesc");
static_assert(sizeof(EditDesc) == 60 && offsetof(EditDesc, mode) == 28 && offsetof(EditDesc, intRange) == 32 &&
                  offsetof(EditDesc, decimals) == 44 && offsetof(EditDesc, limit) == 48 &&
                  offsetof(EditDesc, readOnly) == 52 && offsetof(EditDesc, background) == 56,
              "EditDesc");
static_assert(sizeof(ControlDesc) == 40 && offsetof(ControlDesc, flags) == 12 && offsetof(ControlDesc, kind) == 16 &&
                  offsetof(ControlDesc, notify) == 20 && offsetof(ControlDesc, sub) == 24 &&
                  offsetof(ControlDesc, host) == 28 && offsetof(ControlDesc, ownerControl) == 36,
              "ControlDesc");
static_assert(sizeof(OwnerDrawnDesc) == 20, "OwnerDrawnDesc");
static_assert(sizeof(WindowDesc) == 148 && offsetof(WindowDesc, caption) == 20 &&
                  offsetof(WindowDesc, dialogTemplate) == 28 && offsetof(WindowDesc, designWidth) == 36 &&
                  offsetof(WindowDesc, firstControlId) == 44 && offsetof(WindowDesc, classCursorWords) == 48 &&
                  offsetof(WindowDesc, shape) == 92 && offsetof(WindowDesc, backgroundSource) == 120 &&
                  offsetof(WindowDesc, background) == 124 && offsetof(WindowDesc, messageProc) == 128 &&
                  offsetof(WindowDesc, imageFolder) == 132 && offsetof(WindowDesc, charProc) == 140 &&
                  offsetof(WindowDesc, flags) == 144,
              "WindowDesc");
static_assert(sizeof(StripPieces) == 36 && offsetof(StripPieces, middle) == 20 &&
                  offsetof(StripPieces, overlay) == 24 && offsetof(StripPieces, endCap) == 28 &&
                  offsetof(StripPieces, startCap) == 32,
              "StripPieces");
static_assert(sizeof(StripLayout) == 16 && offsetof(StripLayout, mode) == 8, "StripLayout");
static_assert(sizeof(ResourceImageRef) == 12, "ResourceImageRef");
static_assert(sizeof(BkgndDesc) == 40 && offsetof(BkgndDesc, fill) == 36, "BkgndDesc");
static_assert(sizeof(ListDesc) == 64 && offsetof(ListDesc, scrollBar) == 60, "ListDesc");
static_assert(sizeof(ListScrollLayout) == 36 && offsetof(ListScrollLayout, pageSize) == 16, "ListScrollLayout");
static_assert(sizeof(ScrollBarDesc) == 36 && offsetof(ScrollBarDesc, track) == 20, "ScrollBarDesc");
static_assert(offsetof(ProgressDesc, rect) == 16 && offsetof(ProgressDesc, bar) == 36, "ProgressDesc");
static_assert(sizeof(ControlEntryTable) == 416 && sizeof(CommonServiceTable) == 52, "tables");
#endif
#endif  // __cplusplus
