// The option dialogs of merge ("合页"), divide ("拆页") and page order
// ("页面排序设置"): radio groups over the settings and the order modes.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <string>

#include "docketeer/workspace/pageops/page_plans.h"
#include "docketeer/workspace/pageops/pageop_settings.h"

namespace docketeer::pageops {

/// TFormMerge and TFormDivide: a type group and the file options; the
/// settings are read when shown and written on OK.
class PageOpDialog : public QDialog {
    Q_OBJECT
public:
    PageOpDialog(PageOpSettings::Kind kind, std::string settingsPath, QWidget* parent = nullptr);
    PageOpSettings Settings() const;
    /// False when OK could not write the settings (the choice still holds).
    bool Saved() const { return saved_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Ok();

    PageOpSettings::Kind kind_;
    std::string settingsPath_;
    QButtonGroup* types_;
    QButtonGroup* options_;
    bool saved_ = true;
};

/// TFormOrder: the four orders; `FPageCount` is set by the caller.
class TFormOrder : public QDialog {
    Q_OBJECT
public:
    explicit TFormOrder(QWidget* parent = nullptr);
    int FPageCount = 0;
    OrderMode Mode() const { return static_cast<OrderMode>(orders_->checkedId()); }

private:
    QButtonGroup* orders_;
};

}  // namespace docketeer::pageops
