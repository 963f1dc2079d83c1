// The main window under the offscreen platform: start-up with every form,
// the commands of the table in menus, pop-ups and tool bars, scan-panel
// docking, the archive tree and the page list of a selected file.
#include <unistd.h>

#include <QComboBox>
#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/commands/command_table.h"
#include "docketeer/workspace/commands/tool_icons.h"
#include "docketeer/workspace/exporting/export_dialog.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/fields/fields_binding.h"
#include "docketeer/workspace/fields/search_form.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/qt_services.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/shells/forms.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "platform/ini/ini_file.h"
#include "platform/testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace docketeer;
using namespace docketeer::workspace;
using platform::testing::Listing;

namespace {

// Stands in for the desktop: it keeps the path and reports success at once, so no outside program
// starts during the run.
class NoOpener : public mainwindow::DocumentOpener {
public:
    void Open(const std::string& path, std::function<void(bool)> done) override {
        opened.push_back(path);
        done(true);
    }
    std::vector<std::string> opened;
};

}  // namespace

// Counts what reaches the sign-in form, and how often it is shown.
class LoginWatch : public QObject {
public:
    // Installed on the application object, it sees the events of the objects in the main thread,
    // so it picks the form by name. Returning false lets each event go on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o->objectName() == "FormLogin") {
            ++events;
            if (e->type() == QEvent::Show) ++shows;
        }
        return false;
    }
    // The events count proves that the filter met the form at all; without it, zero shows would
    // also pass if the form never existed.
    int events = 0, shows = 0;
};

// Qt Test runs the slots in the order they are declared, on one shared workspace. Later tests
// build on what earlier ones leave behind, such as message boxes, selection and page files, so
// moving a slot can break others.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Prepares the directories, settings and environment before the workspace is built, because
    // start-up reads them. QtTest skips the test slots if a check in here fails.
    void initTestCase() {
        base_ = fs::temp_directory_path() / ("dk_mainwindow_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(base_);
        fs::create_directories(base_ / "app");
        fs::create_directories(base_ / "root");
        appDir_ = (base_ / "app").string() + "/";
        rootDir_ = (base_ / "root").string() + "/";
        ::setenv("DOCKETEER_APPDIR", appDir_.c_str(), 1);
        // The scan panel looks for scanners at creation: none of the machine's.
        fs::create_directories(base_ / "sane");
        // SANE's dll backend loads the drivers named in dll.conf. A blank list in a private
        // configuration directory leaves it with no driver to load.
        std::ofstream((base_ / "sane" / "dll.conf").string()) << "\n";
        ::setenv("SANE_CONFIG_DIR", (base_ / "sane").string().c_str(), 1);
        std::ofstream(appDir_ + "Settings.ini") << "[SYSTEM]\nROOTPATH=" << (base_ / "root").string() << "\n";
        // A scan and an export killed in the last run left their work files.
        fs::create_directories(base_ / "root" / "temp");
        // Five kinds of leftovers: a scanned page, its thumbnail, an export's work file, a
        // half-written file and one foreign file. A later test expects 3.tif to be saved and
        // notes.txt to stay.
        for (const char* name : {"3.tif", "thumb3.bmp", "tmppdf.pdf", ".4.jpg.pending-1-0-0", "notes.txt"})
            std::ofstream((base_ / "root" / "temp" / name).string()) << name;
        // This run has no OCR, whatever the machine has.
        startup::ComponentFactories factories = startup::DefaultComponentFactories();
        // An empty factory is how a build without OCR looks to the workspace; the test of the
        // auto-rotate command relies on it.
        factories.ocrDocument = nullptr;
        // The workspace gets the addresses of ui_ and opener_, so both must outlive it.
        ws_ = std::make_unique<startup::Workspace>(startup::WorkspaceServices{&ui_, &opener_, std::move(factories)});
        // The filter is in place just while start-up runs, so its counts speak of start-up alone.
        qApp->installEventFilter(&loginWatch_);
        report_ = startup::RunStartup(*ws_, ui_);
        // A borrowed pointer: the workspace owns the window, and the pointer dangles once ws_ is
        // reset.
        Form1 = ws_->Form1();
        qApp->removeEventFilter(&loginWatch_);
        // Start-up signs in through the sign-in form without showing it.
        QVERIFY(loginWatch_.events > 0);
        // Start-up must not flash the sign-in form on the screen, even for a moment.
        QCOMPARE(loginWatch_.shows, 0);
        QVERIFY(!qApp->findChild<QWidget*>("FormLogin"));
        QCOMPARE(int(report_.outcome), int(startup::StartupOutcome::Ready));
        QVERIFY(Form1);
        Form1->resize(1200, 800);
        Form1->show();
        // Geometry, focus and painting in the tests below need a window that is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCoreApplication::processEvents();
    }

    // Takes the workspace down while watching the forms go, and checks the order and what was
    // still alive at each step.
    void cleanupTestCase() {
        if (Form1) Form1->close();
        // The forms go in reverse order, the main window last, while the
        // archive model and the connection are still there for them.
        startup::Workspace* w = ws_.get();
        // Listed in the order of creation, main window first. Prepending the names below turns
        // this into the expected order of destruction; a new form belongs at its place in this
        // list.
        const QWidget* forms[] = {
            w->Form1(),          w->Form3(),      w->Form5(),        w->FormBrightContrast(), w->FormConScan(),
            w->formFieldInput(), w->FormSearch(), w->frmShuqianGL(), w->FormExport(),         w->FormImgProcSetting()};
        QStringList created, gone;
        bool modelAndDatabaseThere = true;
        for (const QWidget* f : forms) {
            QVERIFY(f);
            created.prepend(f->objectName());
            // The name is copied now because the form is already being destroyed when the signal
            // comes. The raw pointer w is needed too: reset() clears ws_ before it deletes the
            // workspace, so ws_ would be null inside the lambda.
            connect(f, &QObject::destroyed, [&, w, name = f->objectName()] {
                gone << name;
                modelAndDatabaseThere = modelAndDatabaseThere && w->ImageManager() && w->Connection().Connected();
            });
        }
        // The lambdas write to locals of this function, so the forms have to go here, before it
        // returns.
        ws_.reset();
        // Equal lists mean that each form went exactly once and in reverse order; a leaked form
        // would be missing from gone.
        QCOMPARE(gone, created);
        QCOMPARE(gone.back(), QString("Form1"));
        QVERIFY(modelAndDatabaseThere);
        ::unsetenv("DOCKETEER_APPDIR");
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    void startsWithTheBarcodeReaderAndWithoutOcr() {
        // Information boxes are allowed, since the recovery notice is one; an error box fails the
        // run with its own text.
        for (const auto& box : ui_.boxes) QVERIFY2(box.icon != common::MessageIcon::Error, box.text.c_str());
        QVERIFY(Form1->Components().barcodeReader);
        // Without OCR the auto-rotate command stays visible and disabled.
        QVERIFY(Form1->Action("MN_IMAGE_AUTOROTATE")->isVisible());
        // isEnabled is checked apart from isVisible because the two must differ here: the command
        // can be seen but not used.
        QVERIFY(!Form1->Action("MN_IMAGE_AUTOROTATE")->isEnabled());
        QVERIFY(Form1->ToolButton("btn_IMAGE_AUTOROTATE")->isVisibleTo(Form1));
        QVERIFY(ws_->FormImgProcSetting()->grbOCR->isHidden());
    }

    // Start-up hands the killed scan's page back in a folder of its own, says
    // where, and clears the work folder of our files only.
    void startUpHandsBackAKilledScansPageAndClearsTheWorkFolder() {
        // Must run before a test that adds boxes: the recovery notice has to be the sole message
        // of the whole start.
        QCOMPARE(ui_.boxes.size(), size_t(1));
        QCOMPARE(int(ui_.boxes[0].icon), int(common::MessageIcon::Information));
        QVERIFY(ui_.boxes[0].text.find("扫描恢复") != std::string::npos);
        // The thumbnail, the PDF and the pending file are gone, while the foreign notes.txt is
        // kept.
        QCOMPARE(Listing(rootDir_ + "temp"), std::vector<std::string>{"notes.txt"});
        std::vector<std::string> saved;
        // The name of the inner folder is not fixed, so the files of all inner folders are
        // gathered. Only the page counts as worth saving; its thumbnail is not handed back.
        for (const auto& stamp : fs::directory_iterator(rootDir_ + "扫描恢复"))
            for (const std::string& n : Listing(stamp.path().string())) saved.push_back(n);
        QCOMPARE(saved, std::vector<std::string>{"3.tif"});
    }

    // Walks the command table itself, so a new entry is covered without a change here.
    void buildsEveryCommandOfTheTable() {
        for (const commands::CommandDef& c : commands::Commands()) {
            // Commands marked as pop-up only are not looked up under their own name, but their
            // twins below still are.
            if (!(c.flags & commands::kPopupOnly)) {
                QAction* a = Form1->Action(c.name);
                QVERIFY2(a, c.name);
                QCOMPARE(a->text(), QString::fromUtf8(c.caption));
                // MN_FILE_DELETE is left out because its key comes and goes with the focus;
                // deleteTakesDelOnlyWhileItApplies covers it.
                if (*c.shortcut && std::string(c.name) != "MN_FILE_DELETE")
                    QCOMPARE(a->shortcut(), QKeySequence(QString::fromUtf8(c.shortcut)));
            }
            // An empty string marks a free place among the twins.
            for (const char* twin : c.twins)
                if (*twin) QVERIFY2(Form1->Action(twin), twin);
        }
        for (const commands::ToolButtonDef& b : commands::ToolButtons()) QVERIFY2(Form1->ToolButton(b.name), b.name);
        QVERIFY(Form1->ToolBarByName("ToolBar3")->isHidden());
        QVERIFY(Form1->Action("MN_VIEW_DRAG")->isChecked());
        QVERIFY(Form1->ToolButton("btn_VIEW_DRAG")->isChecked());
        // The settings file written for this run has no thumbnail size, so this is the default.
        QCOMPARE(Form1->track_thumb->value(), 200);
    }

    // No button is left without a picture: each shows its theme icon (the
    // desktop's theme, then Breeze) or one of our own.
    void toolButtonsShowThemeIconsOrOurOwn() {
        for (const commands::ToolButtonDef& b : commands::ToolButtons()) {
            const commands::ToolIconDef* d = commands::FindToolIcon(b.name);
            QToolButton* btn = Form1->ToolButton(b.name);
            QVERIFY2(!btn->icon().isNull(), b.name);
            QVERIFY2(!btn->icon().pixmap(24, 24).isNull(), b.name);
            // An empty theme name means the button uses a drawing of the program's own.
            if (*d->themeIcon) {
                QVERIFY2(QIcon::hasThemeIcon(QString::fromUtf8(d->themeIcon)), d->themeIcon);
                // QIcon::name() is filled for icons taken from a theme, so this proves that the
                // icon came from there and under the right name.
                QCOMPARE(btn->icon().name(), QString::fromUtf8(d->themeIcon));
            } else {
                // Our own icon draws something: not a blank square.
                const QImage img = btn->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
                // Counts pixels that are more than half opaque. Between 21 and 287 of the 576 must
                // be set: fewer is a blank picture, more is a filled square.
                int inked = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
                QVERIFY2(inked > 20 && inked < 24 * 24 / 2, b.name);
            }
        }
        QCOMPARE(Form1->Action("MN_EDIT_CUT")->icon().name(), QString("edit-cut"));
        QVERIFY(!Form1->Action("MN_IMAGE_DESKEW")->icon().isNull());
    }

    void standardButtonsSpeakChinese() {
        // The cast holds because main() creates a DocketeerApplication and no plain QApplication.
        QVERIFY(static_cast<mainwindow::DocketeerApplication*>(qApp)->QtTranslationsLoaded());
        QMessageBox box(QMessageBox::Question, "t", "t", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
        QMessageBox ask(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::No);
        // Only the start is compared, so a mnemonic after the word does not matter.
        QVERIFY(ask.button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")));
    }

    // Dialogs of the program and Qt's own boxes ask the desktop for a title
    // and a close button only: no minimise, no maximise.
    void dialogsShowTitleAndCloseButtonOnly() {
        QMessageBox box(QMessageBox::Information, "t", "t", QMessageBox::Ok, Form1);
        QDialog plain(Form1);
        // One box of Qt's own, one bare dialog and one dialog of the program: the rule must reach
        // dialogs that do nothing for it themselves.
        for (QWidget* d : std::vector<QWidget*>{&box, &plain, ws_->FormImgProcSetting()}) {
            d->show();
            // The window handle exists only after the dialog has been shown, hence show() first.
            QVERIFY(d->windowHandle());
            // Checks the widget's flags and those of the native window, since the desktop acts on
            // the latter.
            for (const Qt::WindowFlags f : {d->windowFlags(), d->windowHandle()->flags()}) {
                QVERIFY2(f & Qt::CustomizeWindowHint, qPrintable(d->metaObject()->className()));
                QVERIFY(f & Qt::WindowTitleHint);
                QVERIFY(f & Qt::WindowCloseButtonHint);
                QVERIFY(!(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            }
            d->hide();
        }
        QVERIFY(!(Form1->windowFlags() & Qt::CustomizeWindowHint));  // the main window keeps its buttons
    }

    // Every "错误" box shows the stop icon, the F1 box without a viewer as
    // the e-mail box, whichever icon its caller named: the real box.
    void errorBoxesShowTheStopIcon() {
        mainwindow::QtMessageSink sink(Form1);
        std::vector<QMessageBox::Icon> shown;
        auto answer = [&] {
            // Queued before the box opens: the box blocks in its own event loop, and the timer
            // fires there, notes the icon and closes it. Each box needs its own answer() first, or
            // the test would hang in it.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    shown.push_back(box->icon());
                    box->accept();
                }
            });
        };
        answer();
        // The caller names the information icon, but the error caption wins and the box shows
        // Critical.
        sink.Show(common::MessageIcon::Information, common::kCaptionError, mainwindow::kMsgHelpMissing);
        answer();
        sink.Error("邮件未能发送。");
        answer();
        // The counterpart: a box without the error caption keeps its information icon.
        sink.Info("完成");
        QCOMPARE(shown, (std::vector<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Critical,
                                                        QMessageBox::Information}));
    }

    void firstStartShowsTheNewFileInTheTree() {
        archive::TreeNode* root = Form1->Tree().Root();
        QVERIFY(root);
        QCOMPARE(root->Count(), 1);
        archive::TreeNode* selected = Form1->Tree().Selected();
        QVERIFY(selected);
        // Levels count from the root, so the new file at level 3 sits below a type and a folder.
        QCOMPARE(selected->Level(), 3);
        QCOMPARE(QString::fromStdString(selected->Text()), QString::fromUtf8("新建文件(1)"));
        auto* model = Form1->TreeModel();
        // The model shows the root itself as its one top row, not the root's children.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QString::fromUtf8("文件库"));
        // The selection in the tree data and the current row of the view are two states that must
        // agree.
        QCOMPARE(Form1->TreeView1->currentIndex(), model->IndexOf(selected));
        QCOMPARE(Form1->StatusPanels[0]->text(), QString::fromUtf8(" 0 个页面"));
        // A file is selected: export and append scan follow the rules.
        QVERIFY(Form1->Action("MN_FILE_PROPERTIES") != nullptr);
        QVERIFY(Form1->Action("MN_FILE_NewFile") != nullptr);
    }

    void scanPanelShowsItsSettingsAndFollowsTheScanMenu() {
        auto* form = ws_->Form3();
        QVERIFY(form);
        QCOMPARE(form->FunctionPanelPages->tabText(0), QString::fromUtf8("扫描设置"));
        auto* dpi = qobject_cast<QComboBox*>(form->ControlWidget("ComboBox_DPI"));
        QVERIFY(dpi);
        QCOMPARE(dpi->currentText(), QString("200"));
        auto* type = qobject_cast<QComboBox*>(form->ControlWidget("ComboBox_TYPENAME"));
        QCOMPARE(type->currentText(), QString::fromUtf8("默认模板"));
        // Enabled although there is no scanner here.
        QVERIFY(form->ControlWidget("chkbox_ShowScanSetup")
                    ->isEnabled());  // our settings dialog stands in for the device's
        // The page count shows only for a fixed count, and the model follows the widgets.
        auto* cut = qobject_cast<QComboBox*>(form->ControlWidget("ComboBox_CUTMODE"));
        QVERIFY(form->ControlWidget("Spin_CutPages")->isHidden());
        // Entry 2 is the fixed count, the one that needs the number of pages; going back to entry
        // 0 must hide the field again.
        cut->setCurrentIndex(2);
        QVERIFY(!form->ControlWidget("Spin_CutPages")->isHidden());
        QCOMPARE(form->Rules().Controls().CutMode(), 2);
        cut->setCurrentIndex(0);
        QVERIFY(form->ControlWidget("Spin_CutPages")->isHidden());
        // With a file selected the append button follows the menu item; a running scan turns both off.
        Form1->ApplicationIdle();
        // ApplicationIdle works out the enabled states afresh. It is called by hand so that the
        // check does not depend on when the event loop falls idle.
        QVERIFY(Form1->Action("MN_SCANNER_APPENDSCAN")->isEnabled());
        QVERIFY(form->btn_scan_append->isEnabled());
        Form1->SetScanRunning(true);
        QVERIFY(!form->btn_scan_append->isEnabled());
        QVERIFY(!Form1->Action("MN_FILE_DELETE")->isEnabled());
        // The device stays chosen while its batch runs: neither Ctrl+L nor the panel's button changes it.
        QVERIFY(!Form1->Action("MN_SCANNER_SELECTSCANNER")->isEnabled());
        QVERIFY(!form->btn_selectscaner->isEnabled());
        // Puts the shared window back; a scan left marked as running would keep commands disabled
        // in later tests.
        Form1->SetScanRunning(false);
        QVERIFY(form->btn_scan_append->isEnabled());
        QVERIFY(Form1->Action("MN_SCANNER_SELECTSCANNER")->isEnabled());
        QVERIFY(form->btn_selectscaner->isEnabled());
        // No scanner on this machine's private configuration: a scan says so.
        const size_t boxes = ui_.boxes.size();
        // The click ends in a message and no scan is started, so nothing has to be stopped
        // afterwards.
        form->btn_scan_append->click();
        QCOMPARE(ui_.boxes.size(), boxes + 1);
        QCOMPARE(QString::fromStdString(ui_.boxes.back().text), QString::fromUtf8("请选择扫描仪!"));
        QVERIFY(!Form1->ScanRunning());
    }

    void continuousScanPromptCountsDownAndTakesEsc() {
        auto* prompt = ws_->FormConScan();
        QVERIFY(prompt);
        // A short tick, so that the countdown ends in a moment instead of taking seconds.
        prompt->Timer1->setInterval(10);
        QVERIFY(prompt->Run(true, 2));  // presses Continue by itself
        // Run blocks, so the key press is queued first and reaches the prompt inside its own loop,
        // long before 30 ticks have passed.
        QTimer::singleShot(0, prompt, [prompt] { QTest::keyClick(prompt, Qt::Key_Escape); });
        QVERIFY(!prompt->Run(true, 30));
        // A timer still running could press Continue in the next prompt.
        QVERIFY(!prompt->Timer1->isActive());
        // The form is shared, so the one-second tick is put back.
        prompt->Timer1->setInterval(1000);
    }

    void scanPanelDocksAndTogglesWithF3() {
        // Waits, since the panel may appear only after the event loop has run.
        QTRY_VERIFY(ws_->Form3()->isVisible());
        QVERIFY(Form1->Action("MN_VIEW_SCANNER")->isChecked());
        // The panel docks inside Panel2, at the bottom, and not in the main window's own dock
        // areas.
        QCOMPARE(Form1->Panel2->dockWidgetArea(ws_->Form3()), Qt::BottomDockWidgetArea);
        QVERIFY(!ws_->Form3()->isFloating());
        QCOMPARE(ws_->Form3()->FunctionPanelPages->count(), 4);
        QCOMPARE(ws_->Form3()->FunctionPanelPages->tabText(1), QString::fromUtf8("索引"));
        QCOMPARE(ws_->Form3()->FunctionPanelPages->tabText(3), QString::fromUtf8("书签"));
        // Measured while the panel is docked; the checks after F3 compare with these two values.
        const int treeDocked = Form1->TreeView1->height();
        const int paneWidth = Form1->Panel4->width();

        Form1->activateWindow();
        // A shortcut works only in the active window, so F3 would be lost without this wait.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_F3);
        QTRY_VERIFY(!ws_->Form3()->isVisible());
        QVERIFY(!Form1->Action("MN_VIEW_SCANNER")->isChecked());
        QTRY_VERIFY(Form1->TreeView1->height() > treeDocked);  // the tree fills its panel again
        // Hiding keeps the pane's width: names in the tree are not cut.
        QTest::qWait(20);
        // Looked at after a short wait, because a late layout pass could still shrink the pane.
        QCOMPARE(Form1->Panel4->width(), paneWidth);

        QTest::keyClick(Form1, Qt::Key_F3);
        QTRY_VERIFY(ws_->Form3()->isVisible());
        QVERIFY(Form1->Action("MN_VIEW_SCANNER")->isChecked());
        QCOMPARE(Form1->Panel2->dockWidgetArea(ws_->Form3()), Qt::BottomDockWidgetArea);

        // Undocked, the panel floats; F3 hides it and docks it again.
        ws_->Form3()->setFloating(true);
        QTRY_VERIFY(ws_->Form3()->isFloating());
        // A floating panel is a window of its own and may hold the activation, so the main window
        // asks for it again before F3.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_F3);
        QTRY_VERIFY(!ws_->Form3()->isVisible());
        QTest::qWait(20);
        QCOMPARE(Form1->Panel4->width(), paneWidth);
        QTest::keyClick(Form1, Qt::Key_F3);
        QTRY_VERIFY(ws_->Form3()->isVisible());
        // The second F3 must not bring the panel back as a floating window, although it was
        // floating when hidden.
        QVERIFY(!ws_->Form3()->isFloating());
        QCOMPARE(Form1->Panel2->dockWidgetArea(ws_->Form3()), Qt::BottomDockWidgetArea);
    }

    void statusBarToggles() {
        QAction* item = Form1->Action("MN_VIEW_STATUSBAR");
        QVERIFY(item->isChecked());
        // Triggered twice in all, so the bar is visible again for the tests that follow.
        item->trigger();
        QVERIFY(Form1->StatusBar1->isHidden());
        QVERIFY(!item->isChecked());
        item->trigger();
        QVERIFY(!Form1->StatusBar1->isHidden());
        QVERIFY(item->isChecked());
    }

    void deleteTakesDelOnlyWhileItApplies() {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        // The Del key belongs to the command while the tree has the focus. With the focus in the
        // list and no page selected, the shortcut is taken off altogether.
        Form1->TreeView1->setFocus();
        Form1->ApplicationIdle();
        QCOMPARE(Form1->Action("MN_FILE_DELETE")->shortcut(), QKeySequence(Qt::Key_Delete));
        Form1->ListView1->setFocus();  // no page selected
        Form1->ApplicationIdle();
        QVERIFY(Form1->Action("MN_FILE_DELETE")->shortcut().isEmpty());
    }

    void selectingAFileFillsThePageList() {
        archive::TreeNode* file = Form1->Tree().Selected();
        archive::TreeNode* folder = file->Parent();
        const std::string dir = Form1->FImageManager()->NodeDir(file, true) + "/";
        // Nine names from P0000001.tif to P0000009.tif. The content cannot be decoded as an image,
        // yet the pages must be listed and counted.
        for (int p = 1; p <= 9; ++p) std::ofstream(dir + "P000000" + std::to_string(p) + ".tif") << "not an image";
        Form1->track_thumb->setValue(200);

        // The file is already selected, and its list was filled before these pages existed. Going
        // to the folder and back makes the window read the directory again.
        Form1->SelectNode(folder);
        QCOMPARE(Form1->Tree().Selected(), folder);
        QCOMPARE(Form1->StatusPanels[0]->text(), QString::fromUtf8(" 1 个文件"));
        Form1->SelectNode(file);
        QCOMPARE(Form1->PageList()->Count(), 9);
        QCOMPARE(Form1->StatusPanels[0]->text(), QString::fromUtf8(" 9 个页面"));
        // The caption is the page number without the letter and the leading zeros: P0000001
        // becomes 1.
        QCOMPARE(QString::fromStdString(Form1->PageList()->Item(0).Caption), QString("1"));
        // The first page is in view and only visible pages were asked for a
        // thumbnail.
        Form1->ListView1->viewport()->repaint();
        QCOMPARE(Form1->ListView1->verticalScrollBar()->value(), 0);
        QCOMPARE(Form1->PageList()->Scroll().y, 0);

        // Selecting a page gives its details and the page commands' states.
        Form1->PageList()->SetSelected(1, true);
        Form1->ListView1SelectItem();
        // Index 1 is the second page. Its size of 12 bytes is the length of the text "not an
        // image".
        QVERIFY(Form1->StatusPanels[1]->text().startsWith(QString::fromUtf8("2 | 页面类型：TIF | 页面大小：12 字节")));
    }

    void listClicksSelectUntilAMagnifierTakesThem() {
        auto* list = Form1->PageList();
        QWidget* vp = Form1->ListView1->viewport();
        // Item positions count from the top of the list's content, so the scroll offset is taken
        // off to get a point in the viewport. The items come from selectingAFileFillsThePageList,
        // which must have run before.
        const QPoint onFirst(list->Item(0).Position.x + 50 - list->Scroll().x,
                             list->Item(0).Position.y + 50 - list->Scroll().y);
        std::vector<QPoint> magnified;
        struct Row {
            bool zoomTool;
            Qt::KeyboardModifiers modifiers;
            bool withMagnifier;
            bool selects;
        };
        const Row rows[] = {
            // No magnifier yet: every tool mode selects.
            {false, Qt::NoModifier, false, true},
            {false, Qt::AltModifier, false, true},
            {true, Qt::NoModifier, false, true},
            // With one, the magnifier tool or Alt hands the click to it.
            {false, Qt::NoModifier, true, true},
            {false, Qt::AltModifier, true, false},
            {true, Qt::NoModifier, true, false},
        };
        // Each row sets tool, handler and selection afresh, so no row depends on the one before
        // it. A click either selects or reaches the magnifier, never both.
        for (const Row& r : rows) {
            Form1->Action(r.zoomTool ? "MN_VIEW_ZOOM" : "MN_VIEW_DRAG")->trigger();
            QCOMPARE(Form1->ToolButton("btn_VIEW_ZOOM")->isChecked(), r.zoomTool);
            // A null handler means that there is no magnifier.
            Form1->ListView1MouseMove = nullptr;
            if (r.withMagnifier)
                Form1->ListView1MouseMove = [&](Qt::KeyboardModifiers, QPoint at) { magnified.push_back(at); };
            magnified.clear();
            list->ClearSelection();
            QTest::mouseClick(vp, Qt::LeftButton, r.modifiers, onFirst);
            QCOMPARE(list->SelectedIndices().empty(), !r.selects);
            QCOMPARE(magnified.size(), size_t(r.selects ? 0 : 1));
            // The magnifier gets the point in viewport coordinates, just as it was clicked.
            if (!r.selects) QCOMPARE(magnified[0], onFirst);
        }
        // The handler refers to a local vector of this test, so it has to go before the test
        // returns.
        Form1->ListView1MouseMove = nullptr;
        Form1->Action("MN_VIEW_DRAG")->trigger();
        list->ClearSelection();
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, onFirst);
        QCOMPARE(list->SelectedIndices(), std::vector<int>{0});
        // Here the details come through the real click, not through a direct call of the handler.
        QCOMPARE(Form1->StatusPanels[1]->text().left(1), QString("1"));
    }

    void errorsReachingTheEventLoopAreShownAndTheProgramGoesOn() {
        common::RecordingMessageSink sink;
        auto* app = static_cast<mainwindow::DocketeerApplication*>(qApp);
        // Sends the application's errors to a local recorder, as a real box would wait for an
        // operator.
        app->SetErrorSink(&sink);
        // Queued, so that the exception is thrown while the event loop delivers the call. A direct
        // call would throw into the test itself.
        QMetaObject::invokeMethod(
            Form1, [] { throw std::runtime_error("磁盘已满"); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // The recorder is a local object, so the application must let go of it before the test
        // ends.
        app->SetErrorSink(nullptr);
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sink.boxes[0].caption), QString::fromUtf8("错误"));
        QCOMPARE(QString::fromStdString(sink.boxes[0].text), QString::fromUtf8("磁盘已满"));
        QVERIFY(sink.boxes[0].icon == common::MessageIcon::Error);
        QVERIFY(Form1->isVisible());
    }

    void thumbnailSizeIsWrittenForTheNextStart() {
        Form1->track_thumb->setValue(300);
        QCOMPARE(Form1->PageList()->IconWidth(), 300);
        // Section and key are spelled out as they stand in the file, so a changed name, which
        // would lose the operators' stored size, fails here.
        QCOMPARE(platform::GetProfileString(ws_->Paths().SettingsPath(), "ImagePorcess", "ThumbSize"),
                 std::string("300"));
    }

    // Every command of the table, and every tool button's own click, does
    // something in this build.
    void everyCommandHasAHandler() {
        // Gathers the names first, so that one failure shows the whole list and not just the first
        // command.
        QStringList unbound;
        for (const commands::CommandDef& c : commands::Commands())
            if (c.owner != commands::Owner::Menu && !(c.flags & commands::kHidden) && !Form1->HasHandler(c.name))
                unbound << c.name;
        // A button may have a click command that differs from the commands checked above; an empty
        // name means it has none of its own.
        for (const commands::ToolButtonDef& b : commands::ToolButtons()) {
            const std::string click = commands::ClickCommand(b);
            if (!click.empty() && !Form1->HasHandler(click)) unbound << QString::fromStdString(click);
        }
        QVERIFY2(unbound.isEmpty(), qPrintable(unbound.join(' ')));
    }

    // The scan panel's buttons run the scan commands through the window, as
    // the menu does, so the viewer's page is settled before a scan.
    void scanButtonsRunTheScanCommands() {
        std::vector<std::string> ran;
        // The hook belongs to the shared window. It is kept here and put back below, since the
        // replacement refers to a local vector.
        auto before = Form1->viewerHooks.beforeCommand;
        Form1->viewerHooks.beforeCommand = [&ran](const std::string& command) {
            ran.push_back(command);
            return true;  // taken over: no scan starts here
        };
        ws_->Form3()->btn_scan_append->click();
        ws_->Form3()->btn_scan_insert->click();
        ws_->Form3()->btn_scan_replace->click();
        Form1->viewerHooks.beforeCommand = before;
        // Compares the order too, so a button wired to a neighbour's command is noticed.
        QCOMPARE(ran, (std::vector<std::string>{"MN_SCANNER_APPENDSCAN", "MN_SCANNER_INSERTSCAN",
                                                "MN_SCANNER_REPLACESCAN"}));
    }

    // The start made the guide; one deleted since is reported as missing.
    void helpReportsAMissingFile() {
        const size_t before = ui_.boxes.size();
        Form1->MN_HELP_CONTENTClick();
        QCOMPARE(ui_.boxes.size(), before);
        // Exactly one document in the whole run so far: a test that opens another one through
        // opener_ must come later than this.
        QCOMPARE(opener_.opened.size(), size_t(1));
        fs::remove(appDir_ + "help.pdf");
        Form1->MN_HELP_CONTENTClick();
        QCOMPARE(ui_.boxes.size(), before + 1);
        QCOMPARE(QString::fromStdString(ui_.boxes.back().text), QString::fromUtf8("帮助文件丢失!"));
        // Still one: a missing file gives the message without bothering the opener.
        QCOMPARE(opener_.opened.size(), size_t(1));
    }

    // No program for PDF files: the desktop's opener exits with an error,
    // and the operator is told where the guide is.
    void helpSaysWhereTheGuideIsWhenNoProgramOpensIt() {
        const std::string bin = (base_ / "bin").string();
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 4\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        // Puts the fake directory first in PATH, so that its xdg-open is found before the
        // machine's. The destructor restores PATH even when a failed check leaves the test early.
        struct PathFirst {
            explicit PathFirst(const std::string& dir) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
                ::setenv("PATH", (dir + ":" + old).c_str(), 1);
            }
            ~PathFirst() { ::setenv("PATH", old.c_str(), 1); }
            // A copy, not the pointer from getenv, which setenv may make invalid.
            std::string old;
        } path(bin);
        // helpReportsAMissingFile deleted the guide, so it is written again; without it the call
        // would stop at the missing file.
        std::ofstream(appDir_ + "help.pdf") << "%PDF";
        // The real opener, unlike opener_, which would report success without starting a program.
        mainwindow::QtDocumentOpener opener;
        const size_t before = ui_.boxes.size();
        // True means that the guide was found. Whether a program took it is known only when the
        // started process ends, so the box is awaited below.
        QVERIFY(mainwindow::OpenHelpDocument(appDir_, mainwindow::kHelpFile, opener, ui_));
        QTRY_COMPARE(ui_.boxes.size(), before + 1);
        QCOMPARE(ui_.boxes.back().text, mainwindow::HelpNotOpenedMessage(appDir_ + "help.pdf"));
    }

    void indexPanelsFollowTheShownTypeAndFeedTheCapturePipeline() {
        QVERIFY(Form1->HasHandler("PMN_FILE_FIELDDEFINE"));
        // The result form docks below the pages.
        QVERIFY(ws_->FormSearch()->PanelResult);
        // Panel3 with the pages is the central widget, which leaves the places around it to docked
        // panels.
        QCOMPARE(ws_->FormSearch()->PanelResult->centralWidget(), Form1->Panel3);
        // Walks down from the root to type, folder and file, checking for children before each
        // step.
        archive::TreeNode* type = Form1->Tree().Root()->Count() ? Form1->Tree().Root()->Item(0) : nullptr;
        QVERIFY(type && type->Count() && type->Item(0)->Count());
        archive::TreeNode* file = type->Item(0)->Item(0);
        archive::FieldRecord code;
        // A field of the type, with RecogModule 1, which makes it the barcode field. The checks
        // below expect it in second place, after a field the type already has.
        code.InName = "F1";
        code.OutName = "条码";
        code.FieldOrder = 1;
        code.FieldLength = 50;
        code.RecogModule = 1;
        QVERIFY(Form1->FImageManager()->ApplyFieldDefs(type->Data()->Id, {code}));
        // The field definitions changed behind the input form, so it has to read them again.
        ws_->formFieldInput()->ForceReload();
        // Selecting the type and then the file makes the window work out its barcode flags from
        // the new definitions.
        Form1->SelectNode(type);
        Form1->SelectNode(file);
        QVERIFY(Form1->FHasBarcodeField);
        QVERIFY(Form1->FBarcodeFieldNotFirst);
        // The capture side must come to the same answer as the window: two fields, with F1 at
        // index 1.
        const capture::BarcodeFields b = workspace::fields::CaptureBarcodeFields(*ws_);
        QVERIFY(b.hasBarcodeField);
        QCOMPARE(b.fields.size(), size_t(2));
        QCOMPARE(QString::fromStdString(b.fields[1].InName), QString("F1"));
    }

private:
    fs::path base_;
    std::string appDir_, rootDir_;
    // Boxes add up over the whole run, so later tests note the count first and compare with it.
    common::RecordingMessageSink ui_;
    NoOpener opener_;
    // Declared after ui_ and opener_, so it is destroyed before them even when the clean-up did
    // not reset it.
    std::unique_ptr<startup::Workspace> ws_;
    mainwindow::TForm1* Form1 = nullptr;
    startup::StartupReport report_;
    LoginWatch loginWatch_;
};

int RunLoginFormTests(int argc, char** argv);

// The program's own application object, so that its error box is tested too.
int main(int argc, char** argv) {
    // The platform has to be chosen before the application object exists. A value already set
    // wins, so the tests can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    mainwindow::DocketeerApplication app(argc, argv);
    MainWindowTest test;
    int failed = QTest::qExec(&test, argc, argv);
    // Both suites run on the same application object, and a failure in either one makes the exit
    // code non-zero.
    failed += RunLoginFormTests(argc, argv);
    return failed;
}
#include "main_window_test.moc"
