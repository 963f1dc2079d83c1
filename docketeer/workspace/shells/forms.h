// The forms created at start-up besides the main window. Each carries the
// name, caption, the controls other forms reach into (tab content panels)
// and the hooks the main window calls; their own behaviour is added by the units that own them.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

namespace docketeer::workspace::shells {

/// A form whose content panel the main window moves into a tab sheet of
/// the scan panel. The panel stays the form's: it is freed with the form
/// wherever it is shown.
class PanelForm : public QWidget {
    Q_OBJECT
public:
    PanelForm(const char* objectName, const QString& caption, const char* panelName);
    ~PanelForm() override;
    QWidget* ContentPanel() const { return panel_; }

private:
    QPointer<QWidget> panel_;
};

/// The About box: product, version and edition, the maker's web and mail
/// addresses (clicked, they open through `openLink`) and contact lines.
class TFormFlash : public QDialog {
    Q_OBJECT
public:
    explicit TFormFlash(std::function<bool(const QUrl&)> openLink, QWidget* parent = nullptr);
    QLabel* Label2 = nullptr;  // version
    QLabel* Label5 = nullptr;  // web address
    QLabel* Label3 = nullptr;  // mail address
    void Label5Click();
    void Label3Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Open(const QUrl& url);
    std::function<bool(const QUrl&)> openLink_;
};

/// What the About box shows of the maker; "版本： " gets " 4.4.1 " and the edition.
inline constexpr const char* kVersion = "4.4.1";
inline constexpr const char* kEdition = "标准版";
inline constexpr const char* kMakerWeb = "https://docketeer.example.com/";
inline constexpr const char* kMakerMail = "support@docketeer.example.com";

}  // namespace docketeer::workspace::shells
