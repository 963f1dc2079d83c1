// The tab control: pages drawn from polygon pictures (ear and body), one
// current page whose window carries the page's controls, the others showing
// their ears behind it.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

class CMyTab;

class CMyTabPage : public CBaseControl {
public:
    ~CMyTabPage() override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Destroy() override;

    HRGN region() const { return region_; }
    /// 0 normal, 1 selected, 2 disabled.
    int imageState() const { return imageState_; }
    const std::vector<HWND>& controls() const { return controls_; }

private:
    friend class CMyTab;
    /// Draws the page's image for its state into `dc`, clipped to `clip` (or not).
    void DrawImage(HDC dc, HRGN clip) const;

    HRGN region_ = nullptr;
    HRGN lessPrevious_ = nullptr;
    HRGN lessNext_ = nullptr;
    HBITMAP images_[3] = {};  // normal, selected, disabled
    bool selected_ = false;
    int index_ = 0;
    int current_ = 0;
    std::vector<HWND> controls_;
    int imageState_ = 0;
    HWND tooltipWindow_ = nullptr;

public:
    HWND tooltipWindow() const { return tooltipWindow_; }
};

class CMyTab : public CBaseControl {
public:
    ~CMyTab() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    void Destroy() override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;

    int count() const { return static_cast<int>(pages_.size()); }
    int current() const { return current_; }
    HWND pageWindow(int page) const;
    /// Selects `page`; with `notify` the NotifyProc may veto (0). False for a
    /// page not below the count or a veto.
    bool Select(int page, bool notify);
    bool EnablePage(int page, bool enable);
    bool SetPageImages(int page, const PageImageSet& set);
    HWND AddPageControl(int page, const ControlDesc& desc);
    void RemovePageControl(int page, HWND child);

private:
    bool Build(const ControlDesc& desc);
    /// The page's tooltip window with its two tools over the ear.
    void AddEarTools(int page, HRGN common);
    /// The clip of a page that is not current: less its neighbour on the current side.
    HRGN ClipOf(int page) const;

    std::vector<CMyTabPage*> pages_;
    std::vector<HWND> pageWindows_;
    int current_ = 0;
    RECT box_ = {};  // pixels, the tab's client rectangle
    std::vector<std::unique_ptr<char[]>> tipTexts_;
};

CBaseControl* MakeTab(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
