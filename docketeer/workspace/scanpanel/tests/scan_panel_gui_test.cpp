// The scan panel in the running window (offscreen) with SANE's test device,
// which has no duplex: an append scan with "双面扫描" checked (its default)
// tells the operator once, runs single-sided, and leaves the box unchecked
// and disabled on the panel.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/capture/testing/fake_sane_device.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/workspace/fields/field_def_form.h"
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"
#include "docketeer/workspace/scanpanel/scan_setup_dialog.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/testing/started_workspace.h"
#include "platform/fs/process_lock.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::scanpanel {
namespace {

using testing::StartedWorkspace;

// Keeps a picture of the window for the reader of a run when
// DOCKETEER_SHOTS names a folder.
void Shot(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("DOCKETEER_SHOTS")) w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The label of a form row.
QString RowLabel(QWidget* dialog, QWidget* field) {
    for (auto* form : dialog->findChildren<QFormLayout*>())
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label->text();
    return {};
}

QAbstractButton* ButtonNamed(QWidget* dialog, const char* text) {
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// A workspace with SANE's test device and a file selected.
struct ScanWindow {
    StartedWorkspace started{"scanpanel_gui"};
    TForm3* panel = nullptr;
    /// With `device`, the batches read from it instead of the test device,
    /// and closing waits `endWait` for it.
    bool Start(const capture::testing::FakeSaneDevice* device = nullptr,
               std::chrono::milliseconds endWait = capture::kDeviceEndWait) {
        std::ofstream((started.base / "sane" / "dll.conf").string()) << "test\n";
        startup::ComponentFactories factories = startup::DefaultComponentFactories();
        if (device)
            factories.scanner = [device, endWait](capture::UiPost post) {
                return std::make_unique<capture::SaneScanner>(std::move(post), device->Calls(), endWait);
            };
        if (!started.Start(std::move(factories))) return false;
        panel = started.ws->Form3();
        return panel && panel->Rules().SourceIndex() >= 0;
    }
    /// Feeder pages at 75 dpi, single-sided.
    void Feeder(int pages) {
        PanelControls& c = panel->Rules().Controls();
        c[kPaperSource].index = 1;
        c[kScanPages].checked = pages > 0;
        c[kScanPagesSpin].value = std::max(pages, 1);
        c[kDpi].index = 0;
        c[kDuplex].checked = false;
        c[kShowScanSetup].checked = false;
        panel->SyncFromModel();
    }
    /// The flatbed at 75 dpi, without the settings dialog.
    void Flatbed() {
        Feeder(0);
        panel->Rules().Controls()[kPaperSource].index = 2;
        panel->SyncFromModel();
    }
    bool WaitForEnd() {
        return QTest::qWaitFor([&] { return !started.form->ScanRunning(); }, 30000);
    }
    /// One flatbed page with the settings dialog accepted as shown; the
    /// bits per pixel of the page it stored, 0 for none.
    int ScanThroughTheDialog(const std::function<void(TFormScanSetup*)>& look = nullptr) {
        PanelControls& c = panel->Rules().Controls();
        c[kPaperSource].index = 2;
        c[kShowScanSetup].checked = true;
        panel->SyncFromModel();
        auto& list = started.ws->ImageManager()->PageList();
        const int before = list.Count();
        started.WhenModal<TFormScanSetup>([&](TFormScanSetup* d) {
            if (look) look(d);
            started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        started.form->RunCommand("MN_SCANNER_APPENDSCAN");
        if (!WaitForEnd() || list.Count() != before + 1) return 0;
        imageio::TImageRec rec;
        if (imageio::LoadFile(started.ws->ImageManager()->PagePath(before), &rec, 0) != 1) return 0;
        const int bits = imageio::DibBitCount(rec.Dib);
        GlobalFree(rec.Dib);
        return bits;
    }
};

TEST(ScanPanelWindow, ADeviceWithoutDuplexClearsAndDisablesTheBoxAndSaysSo) {
    StartedWorkspace started("scanpanel_gui");
    std::ofstream((started.base / "sane" / "dll.conf").string()) << "test\n";
    ASSERT_TRUE(started.Start());
    TForm3* panel = started.ws->Form3();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(archive::NodeKind(started.ws->ImageManager()->Tree().Selected()), archive::kFileKind);
    ASSERT_GE(panel->Rules().SourceIndex(), 0);
    PanelControls& c = panel->Rules().Controls();
    c[kPaperSource].index = 1;  // document feeder
    c[kScanPages].checked = true;
    c[kScanPagesSpin].value = 2;
    c[kDpi].index = 0;  // 75 dpi
    c[kShowScanSetup].checked = false;
    panel->SyncFromModel();
    auto* duplex = qobject_cast<QCheckBox*>(panel->ControlWidget(kDuplex));
    ASSERT_NE(duplex, nullptr);
    ASSERT_TRUE(duplex->isChecked());

    started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.form->ScanRunning(); }, 30000));

    ASSERT_FALSE(started.ui.boxes.empty());
    EXPECT_EQ(started.ui.boxes.front().text,
              "扫描仪“" + panel->Rules().Controls()[kEdtScanerName].text + "”不支持双面扫描，本次按单面扫描。");
    EXPECT_EQ(started.ui.boxes.size(), 1u);
    EXPECT_FALSE(duplex->isChecked());
    EXPECT_FALSE(duplex->isEnabled());
    EXPECT_EQ(started.ws->ImageManager()->PageList().Count(), 2);
}

TEST(ScanPanelWindow, WhilePagesComeTheCountAndStopShowAndEscStopsKeepingThePlacedPages) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(0);  // the test device's feeder holds ten sheets
    auto* progress = w.panel->findChild<QLabel*>("ScanProgress");
    auto* stop = w.panel->findChild<QPushButton*>("btn_scan_stop");
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(progress->isVisible());
    bool prompted = false;
    w.started.WhenModal<TFormConScan>([&](TFormConScan* prompt) {
        prompted = true;
        prompt->Button2->click();
    });
    const int before = w.started.ws->ImageManager()->PageList().Count();
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.panel->Rules().Pipeline().State().FAcquireCount >= 1 && progress->isVisible(); }, 30000));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_TRUE(progress->text().startsWith(QString::fromUtf8("正在扫描，已收到 ")));
    Shot(w.started.form, "scanning");
    QTest::keyClick(w.started.form, Qt::Key_Escape);
    ASSERT_TRUE(w.WaitForEnd());
    const int placed = w.started.ws->ImageManager()->PageList().Count() - before;
    EXPECT_GE(placed, 1);
    EXPECT_LT(placed, 10);
    EXPECT_FALSE(prompted);  // a stopped command offers no next batch
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(stop->isVisible());
    ASSERT_EQ(w.started.ui.boxes.size(), 1u);
    EXPECT_EQ(w.started.ui.boxes[0].text, "扫描已停止，本批共存入 " + std::to_string(placed) + " 页。");
}

TEST(ScanPanelWindow, ThePromptBetweenBatchesSaysWhatItOffers) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    QString text;
    w.started.WhenModal<TFormConScan>([&](TFormConScan* prompt) {
        text = prompt->Label1->text();
        Shot(prompt, "prompt");
        EXPECT_FALSE(prompt->Button1->text().isEmpty());
        EXPECT_GE(prompt->Button1->width(), prompt->Button1->sizeHint().width());
        prompt->Button2->click();
    });
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(w.WaitForEnd());
    EXPECT_EQ(text.toStdString(), "扫描已暂停，本次共收到 1 页。放好下一批纸张后继续扫描，或停止扫描。");
}

TEST(ScanPanelWindow, TheSheetFitsItsDockWithoutScrollBarsAndStaysPutWhenAScanStarts) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    // The window maximised on a small screen (1200 x 800, as started here).
    ASSERT_EQ(w.started.form->size(), QSize(1200, 800));
    auto* scroll = w.panel->findChild<QScrollArea*>("TabSheetScan");
    ASSERT_NE(scroll, nullptr);
    Shot(w.started.form, "docked");
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    for (const char* name : {"SpeedButton3", "btn_scan_append", "btn_scan_replace", "btn_selectscaner"}) {
        auto* b = w.panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        const QRect shown = QRect(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << name;
        EXPECT_GE(b->width(), b->sizeHint().width()) << name;
    }
    w.Feeder(1);
    w.started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    QTest::mouseClick(w.panel->btn_scan_append, Qt::LeftButton);
    ASSERT_TRUE(w.WaitForEnd());
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
}

// The scanner's name reads from its start: one longer than its field ends
// in "…", the whole name in its tooltip, also after the panel was resized.
TEST(ScanPanelWindow, TheScannersNameShowsItsStartAndTheWholeNameInItsTooltip) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    const QString product = QString::fromStdString(w.panel->Rules().Controls()[kEdtScanerName].text);
    ASSERT_FALSE(product.isEmpty());
    auto* field = qobject_cast<QLineEdit*>(w.panel->ControlWidget(kEdtScanerName));
    ASSERT_NE(field, nullptr);
    for (const int windowWidth : {0, 1000}) {
        SCOPED_TRACE(windowWidth);
        if (windowWidth) {
            w.started.form->resize(windowWidth, 700);
            QApplication::processEvents();
        }
        Shot(w.panel, "scanner_name");
        const QString shown = field->text();
        const int room = field->contentsRect().width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
        EXPECT_TRUE(shown == product || (shown.endsWith(QChar(0x2026)) && product.startsWith(shown.chopped(1))))
            << shown.toStdString();
        EXPECT_EQ(field->cursorPosition(), 0);
        EXPECT_EQ(field->toolTip(), product);
    }
}

TEST(ScanPanelWindow, TheStatusBarDescribesThePageAReplaceScanBrought) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    auto& list = w.started.ws->ImageManager()->PageList();
    w.Feeder(1);
    w.started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(w.WaitForEnd());
    ASSERT_GE(list.Count(), 1);
    list.ClearSelection();
    list.SetSelected(0, true);
    w.started.form->ListView1SelectItem();
    const QString shownBefore = w.started.form->StatusPanels[1]->text();
    ASSERT_TRUE(shownBefore.contains(QString::fromUtf8("TIF")));
    // Grey now: the page comes back as a JPEG of another size.
    w.panel->Rules().Controls()[kImage].index = 1;
    w.panel->SyncFromModel();
    w.started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    w.started.form->RunCommand("MN_SCANNER_REPLACESCAN");
    ASSERT_TRUE(w.WaitForEnd());
    const QString shown = w.started.form->StatusPanels[1]->text();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("JPG"))) << shown.toStdString();
    EXPECT_NE(shown, shownBefore);
}

TEST(ScanPanelWindow, TheScannersSettingsDialogComesAtTheBatchAndItsPaperSizeIsScanned) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    PanelControls& c = w.panel->Rules().Controls();
    c[kPaperSource].index = 2;  // flatbed
    c[kShowScanSetup].checked = true;
    w.panel->SyncFromModel();
    EXPECT_TRUE(w.panel->ControlWidget(kShowScanSetup)->isEnabled());
    bool shown = false;
    w.started.WhenModal<TFormScanSetup>([&](TFormScanSetup* d) {
        shown = true;
        ASSERT_NE(d->ComboBox_PAPER, nullptr);
        EXPECT_NE(d->GroupAdvanced, nullptr);
        EXPECT_NE(d->OptionWidget("mode"), nullptr);
        EXPECT_NE(d->OptionWidget("resolution"), nullptr);
        d->ComboBox_PAPER->setCurrentText("A6");
        Shot(d, "scanner_dialog");
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        w.started.WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    });
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(w.WaitForEnd());
    ASSERT_TRUE(shown);
    auto* im = w.started.ws->ImageManager();
    ASSERT_EQ(im->PageList().Count(), 1);
    TIFF* tif = TIFFOpen(im->PagePath(0).c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    EXPECT_NEAR(width, 75 * 105 / 25.4, 2);  // A6 at 75 dpi, where the device's default is 80 x 100 mm
    EXPECT_NEAR(height, 75 * 148 / 25.4, 2);
    // The choice is kept for this device in the program folder's settings.
    const platform::IniFile ini = platform::IniFile::Load(w.started.appDir + "Settings.ini");
    const std::string section = "SCANNER " + std::string("test:0");
    EXPECT_EQ(ini.ReadString(section, "br-x"), "105");
    EXPECT_EQ(ini.ReadString(section, "br-y"), "148");
}

// ---- A device that waits in a read --------------------------------------------------

// The device answers its cancel as "cancelled", or with a jam, which is
// reported with the count.
TEST(ScanPanelWindow, EscWhileTheDeviceWaitsInAReadCancelsItAndTheCommandEndsWhenItAnswers) {
    struct Case {
        SANE_Status answer;
        const char* text;
    } cases[] = {{SANE_STATUS_CANCELLED, "扫描已停止，本批共存入 2 页。"},
                 {SANE_STATUS_JAMMED, "扫描已停止，本批共存入 2 页。\n扫描出错: 输稿器卡纸"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture::testing::FakeSaneDevice device(2);  // two sheets, then the device waits
        device.AnswerCancelWith(c.answer);
        ScanWindow w;
        ASSERT_TRUE(w.Start(&device));
        w.Feeder(0);
        bool prompted = false;
        w.started.WhenModal<TFormConScan>([&](TFormConScan* prompt) {
            prompted = true;
            prompt->Button2->click();
        });
        auto& list = w.started.ws->ImageManager()->PageList();
        const int before = list.Count();
        w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
        ASSERT_TRUE(QTest::qWaitFor([&] { return device.Waiting() && list.Count() == before + 2; }, 30000));
        QTest::keyClick(w.started.form, Qt::Key_Escape);
        EXPECT_EQ(w.panel->findChild<QLabel*>("ScanProgress")->text(), QString::fromUtf8("正在停止扫描……"));
        ASSERT_TRUE(w.WaitForEnd());  // the device answered its cancel
        EXPECT_GE(device.Cancels(), 1);
        EXPECT_FALSE(prompted);
        EXPECT_EQ(list.Count(), before + 2);
        ASSERT_EQ(w.started.ui.boxes.size(), 1u);
        EXPECT_EQ(w.started.ui.boxes[0].text, c.text);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.started.form->Action("MN_SCANNER_APPENDSCAN")->isEnabled(); }, 5000));
    }
}

TEST(ScanPanelWindow, SheetsReadWholeOrQueuedWhenStopIsPressedAreAllPlaced) {
    capture::testing::FakeSaneDevice device(3);
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device));
    w.Feeder(0);
    auto& list = w.started.ws->ImageManager()->PageList();
    const int before = list.Count();
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    // The window handles nothing meanwhile: the three sheets wait for it.
    ASSERT_TRUE(device.WaitUntilRead(3));
    QTest::keyClick(w.started.form, Qt::Key_Escape);
    ASSERT_TRUE(w.WaitForEnd());
    EXPECT_EQ(list.Count(), before + 3);
    ASSERT_EQ(w.started.ui.boxes.size(), 1u);
    EXPECT_EQ(w.started.ui.boxes[0].text, "扫描已停止，本批共存入 3 页。");
}

// Esc while a slow device is part of the way through a sheet: the sheet is
// read to its end and placed, as the operator holds it as scanned.
TEST(ScanPanelWindow, EscInTheMiddleOfASheetASlowDeviceDeliversKeepsThatSheet) {
    capture::testing::FakeSaneDevice device(3);
    constexpr int kPiece = capture::testing::FakeSaneDevice::kSheetBytes / 14;
    device.DeliverSlowly(kPiece, std::chrono::milliseconds(50));
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device));
    w.Feeder(0);
    auto& list = w.started.ws->ImageManager()->PageList();
    const int before = list.Count();
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return device.WaitUntilInSheet(2, 2 * kPiece, std::chrono::milliseconds(0)); }, 30000));
    QTest::keyClick(w.started.form, Qt::Key_Escape);
    ASSERT_TRUE(w.WaitForEnd());
    EXPECT_EQ(device.SheetsRead(), 2);
    EXPECT_EQ(list.Count(), before + 2);
    ASSERT_EQ(w.started.ui.boxes.size(), 1u);
    EXPECT_EQ(w.started.ui.boxes[0].text, "扫描已停止，本批共存入 2 页。");
}

// Answers for a device that does not answer: after `after` the device is
// released, so that a run without a bound fails instead of hanging.
class DeviceGuard {
public:
    DeviceGuard(capture::testing::FakeSaneDevice& device, std::chrono::seconds after)
        : thread_([this, &device, after] {
              std::unique_lock lock(m_);
              cv_.wait_for(lock, after, [this] { return ended_; });
              device.Release();
          }) {}
    ~DeviceGuard() {
        {
            std::lock_guard lock(m_);
            ended_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool ended_ = false;
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Closes the main window as Alt+F4 does and, once it has gone, ends the
// program as the return from its event loop does.
bool CloseProgram(StartedWorkspace& started) {
    started.form->close();
    if (!QTest::qWaitFor([&] { return !started.form->isVisible(); }, 20000)) return false;
    started.ws.reset();
    started.form = nullptr;
    return true;
}

// The archive lock is free: a program started now would open the archive.
bool ArchiveFree(const std::string& lockPath) {
    platform::fs::ProcessLock lock;
    return lock.TryTake(lockPath) == platform::fs::ProcessLock::Result::kTaken;
}

TEST(ScanPanelWindow, ClosingWhileTheDeviceIgnoresItsCancelEndsTheWorkspaceAndKeepsThePlacedPages) {
    capture::testing::FakeSaneDevice device(2, /*ignoresCancel=*/true);
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device, std::chrono::milliseconds(200)));
    w.Feeder(0);
    auto* im = w.started.ws->ImageManager();
    const int before = im->PageList().Count();
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.Waiting() && im->PageList().Count() == before + 2; }, 30000));
    const std::string page = im->PagePath(before + 1);
    const std::string lockPath = w.started.ws->Paths().LockPath();
    DeviceGuard guard(device, std::chrono::seconds(20));
    w.started.ui.answers.push_back(true);  // stop the scan and close
    const Clock::time_point closing = Clock::now();
    ASSERT_TRUE(CloseProgram(w.started));
    const long tookMs = MsSince(closing);
    const bool deviceStillWaiting = device.Waiting();
    EXPECT_TRUE(deviceStillWaiting);  // the program ended while the device still held its read
    EXPECT_LT(tookMs, capture::kDeviceEndWait.count() + 2000);
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_TRUE(ArchiveFree(lockPath));
}

// Alt+F4 while the window has not yet handled two sheets the device read
// whole: the operator is asked first, and the stop that follows places
// both before the program ends.
TEST(ScanPanelWindow, ClosingTheWindowDuringABatchAsksFirstAndPlacesTheSheetsTheDeviceHadReadWhole) {
    capture::testing::FakeSaneDevice device(2);
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device));
    w.Feeder(0);
    auto* im = w.started.ws->ImageManager();
    const std::string fileDir = im->NodeDir(im->Tree().Selected(), true);
    ASSERT_EQ(im->PageList().Count(), 0);
    w.started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    // The window handles nothing meanwhile: both frames wait for it.
    ASSERT_TRUE(device.WaitUntilRead(2));
    ASSERT_TRUE(device.WaitUntilWaiting());
    DeviceGuard guard(device, std::chrono::seconds(20));

    w.started.ui.answers.push_back(false);  // the first time the operator keeps scanning
    w.started.form->close();
    EXPECT_TRUE(w.started.form->isVisible());
    EXPECT_TRUE(w.started.form->ScanRunning());
    w.started.ui.answers.push_back(true);
    ASSERT_TRUE(CloseProgram(w.started));

    int questions = 0;
    for (const auto& box : w.started.ui.boxes)
        if (box.text == "正在扫描。是否停止扫描并关闭窗口？扫描仪已送来的纸张都会存入。") ++questions;
    EXPECT_EQ(questions, 2);
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(fileDir)) stored.push_back(entry.path().filename());
    EXPECT_EQ(stored.size(), 2u) << fileDir;
    for (const std::string& name : stored) EXPECT_EQ(std::filesystem::path(name).extension(), ".jpg") << name;
    EXPECT_GE(device.Cancels(), 1);
}

// ---- The field designer's single-page scan ------------------------------------------------

// Runs `act` once `ready` holds, polled from whatever event loop runs (the
// designer's scan runs one of its own).
void When(QObject* owner, std::function<bool()> ready, std::function<void()> act) {
    auto* poll = new QTimer(owner);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready), act = std::move(act)] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}

// "扫描" in the designer on a device that never delivers: Esc stops it as
// it stops a batch, the device is cancelled, and the designer stays open
// with its template unchanged.
TEST(ScanPanelWindow, EscStopsTheDesignersScanOnADeviceThatNeverDeliversAndTheDesignerStaysOpen) {
    capture::testing::FakeSaneDevice device(0);
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device));
    w.Flatbed();
    DeviceGuard guard(device, std::chrono::seconds(15));
    bool ran = false, openAfterEsc = false, stopShown = false, scanBack = false;
    long stopMs = -1;
    w.started.WhenModal<fields::TFormFieldDef>([&](fields::TFormFieldDef* d) {
        ran = true;
        auto* scan = d->findChild<QPushButton*>("btn_scan");
        ASSERT_NE(scan, nullptr);
        Clock::time_point esc;
        When(
            d, [&] { return device.Waiting(); },
            [&, d, scan] {
                stopShown = scan->text() == QString::fromUtf8("停止扫描");
                esc = Clock::now();
                QTest::keyClick(d, Qt::Key_Escape);
            });
        scan->click();  // returns when the scan has ended
        stopMs = MsSince(esc);
        openAfterEsc = d->isVisible();
        scanBack = scan->text() == QString::fromUtf8("扫描");
        d->close();
    });
    w.started.form->RunCommand("PMN_FILE_FIELDDEFINE");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(scanBack);
    EXPECT_LT(stopMs, 5000);
    EXPECT_GE(device.Cancels(), 1);
    EXPECT_TRUE(w.started.ui.boxes.empty()) << w.started.ui.boxes.front().text;
    EXPECT_FALSE(std::filesystem::exists(w.started.appDir + "AppPic/" +
                                         std::to_string(w.started.ws->ImageManager()->Shown().FCurTypeID) + ".dat"));
    // The device is free again for the panel's own scans.
    EXPECT_FALSE(w.panel->Rules().CommandRunning());
}

// Closing the designer while its scan waits on a device that ignores its
// cancel ends the scan within the device's bound, and the program then
// closes and frees the archive.
TEST(ScanPanelWindow, ClosingTheDesignerDuringItsScanEndsWithinTheBoundAndTheProgramThenFreesTheArchive) {
    capture::testing::FakeSaneDevice device(0, /*ignoresCancel=*/true);
    ScanWindow w;
    ASSERT_TRUE(w.Start(&device, std::chrono::milliseconds(200)));
    w.Flatbed();
    const std::string lockPath = w.started.ws->Paths().LockPath();
    DeviceGuard guard(device, std::chrono::seconds(15));
    Clock::time_point closing;
    bool ran = false;
    w.started.WhenModal<fields::TFormFieldDef>([&](fields::TFormFieldDef* d) {
        ran = true;
        auto* scan = d->findChild<QPushButton*>("btn_scan");
        auto* close = d->findChild<QPushButton*>("SpeedButton1");
        ASSERT_NE(scan, nullptr);
        ASSERT_NE(close, nullptr);
        When(
            d, [&] { return device.Waiting(); },
            [&, close] {
                closing = Clock::now();
                close->click();
            });
        scan->click();
    });
    w.started.form->RunCommand("PMN_FILE_FIELDDEFINE");  // returns once the designer has gone
    ASSERT_TRUE(ran);
    const long designerMs = MsSince(closing);
    EXPECT_FALSE(ArchiveFree(lockPath));
    ASSERT_TRUE(CloseProgram(w.started));
    const long programMs = MsSince(closing);
    EXPECT_TRUE(device.Waiting());  // all of it while the device still held its read
    EXPECT_GE(device.Cancels(), 1);
    EXPECT_LT(designerMs, 200 + 2000);
    EXPECT_LT(programMs, 200 + 4000);
    EXPECT_TRUE(ArchiveFree(lockPath));
}

// The settings kept for the device never undo the panel's "扫描为": the
// test device makes black and white as grey at one bit, and the grey and
// colour batches after it still come at 8 and 24 bits.
TEST(ScanPanelWindow, EachBatchScansAsThePanelSaysWhateverTheDialogKeptFromTheLast) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    PanelControls& c = w.panel->Rules().Controls();
    std::vector<int> bits;
    for (int image : {0, 1, 2}) {
        c[kImage].index = image;
        bits.push_back(w.ScanThroughTheDialog());
    }
    EXPECT_EQ(bits, (std::vector<int>{1, 8, 24}));
    EXPECT_TRUE(w.started.ui.boxes.empty()) << w.started.ui.boxes.front().text;
}

// Enters `value` as the operator does: a list's item picked with the arrow
// keys, a number typed over the old one. An editor that takes no input
// keeps its value.
void EnterAsTheOperator(QWidget* editor, const QString& value) {
    editor->setFocus();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const int target = box->findData(value);
        for (int i = 0; i < box->count() && target >= 0 && box->currentIndex() != target; ++i)
            QTest::keyClick(box, target < box->currentIndex() ? Qt::Key_Up : Qt::Key_Down);
    } else {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, value);
        QTest::keyClick(editor, Qt::Key_Return);
    }
}

// What the panel decides shows in the dialog but cannot be changed there:
// colour chosen over a black-and-white panel, or one bit over a colour one,
// would bring frames nobody can take and a batch with nothing stored.
TEST(ScanPanelWindow, TheDialogShowsWhatThePanelDecidesButTheBatchScansAsThePanelSays) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    struct Case {
        int image;
        const char* option;
        const char* tried;
        int bits;
        const char* decidedBy;
    } cases[] = {{capture::kImageBlackWhite, "mode", "Color", 1, "扫描为"},
                 {capture::kImageColour, "depth", "1", 24, "扫描为"},
                 {capture::kImageColour, "depth", "16", 24, "扫描为"},
                 {capture::kImageGrey, "resolution", "300", 8, "分辨率"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + std::string("=") + c.tried);
        w.panel->Rules().Controls()[kImage].index = c.image;
        bool enabled = true;
        QString tip;
        const int bits = w.ScanThroughTheDialog([&](TFormScanSetup* d) {
            if (d->ButtonAdvanced && !d->ButtonAdvanced->isChecked()) d->ButtonAdvanced->click();
            QWidget* editor = d->OptionWidget(c.option);
            if (!editor) return;
            enabled = editor->isEnabled();
            tip = editor->toolTip();
            EnterAsTheOperator(editor, c.tried);
        });
        EXPECT_EQ(bits, c.bits);
        EXPECT_FALSE(enabled);
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.decidedBy))) << tip.toStdString();
        EXPECT_TRUE(w.started.ui.boxes.empty()) << w.started.ui.boxes.front().text;
        w.started.ui.boxes.clear();
    }
    // Each page came at the panel's 75 dpi.
    auto* im = w.started.ws->ImageManager();
    for (int i = 0; i < im->PageList().Count(); ++i) {
        imageio::TImageRec rec;
        ASSERT_EQ(imageio::LoadFile(im->PagePath(i), &rec, 0), 1);
        GlobalFree(rec.Dib);
        EXPECT_EQ(rec.XDpi, 75) << i;
    }
}

// Ticking a switch that enables another option (the test device's read
// delay and its duration) shows that option at once; the next batch's dialog
// brings both back as chosen.
TEST(ScanPanelWindow, TheOptionASwitchEnablesShowsWhenItIsTickedAndBothAreKept) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    bool shownBefore = true, shownAfter = false;
    EXPECT_EQ(w.ScanThroughTheDialog([&](TFormScanSetup* d) {
        shownBefore = d->OptionWidget("read-delay-duration") != nullptr;
        if (d->ButtonAdvanced) d->ButtonAdvanced->click();  // the operator opens "高级"
        if (auto* delay = qobject_cast<QCheckBox*>(d->OptionWidget("read-delay"))) delay->click();
        auto* duration = qobject_cast<QDoubleSpinBox*>(d->OptionWidget("read-delay-duration"));
        shownAfter = duration != nullptr;
        if (duration) duration->setValue(2000);
    }),
              1);
    EXPECT_FALSE(shownBefore);
    EXPECT_TRUE(shownAfter);
    std::string kept;
    EXPECT_EQ(w.ScanThroughTheDialog([&](TFormScanSetup* d) {
        auto* delay = qobject_cast<QCheckBox*>(d->OptionWidget("read-delay"));
        auto* duration = qobject_cast<QDoubleSpinBox*>(d->OptionWidget("read-delay-duration"));
        kept = std::string(delay && delay->isChecked() ? "on " : "off ") +
               (duration ? std::to_string(std::lround(duration->value())) : "none");
    }),
              1);
    EXPECT_EQ(kept, "on 2000");
}

// The device's options read in Chinese through the backends' own catalogue;
// what is chosen goes back to the device in its own words.
TEST(ScanPanelWindow, TheDialogShowsTheDevicesOptionsInChineseAndSendsTheDevicesOwnValues) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    QString label, mode, modeValue, tip;
    EXPECT_EQ(w.ScanThroughTheDialog([&](TFormScanSetup* d) {
        auto* modeBox = qobject_cast<QComboBox*>(d->OptionWidget("mode"));
        if (modeBox) {
            label = RowLabel(d, modeBox);
            mode = modeBox->currentText();
            modeValue = modeBox->currentData().toString();
            tip = modeBox->toolTip();
        }
        if (auto* picture = qobject_cast<QComboBox*>(d->OptionWidget("test-picture")))
            picture->setCurrentIndex(picture->findText(QString::fromUtf8("纯白")));
    }),
              1);
    EXPECT_EQ(label.toStdString(), "扫描模式");
    EXPECT_EQ(mode.toStdString(), "灰阶");
    EXPECT_EQ(modeValue.toStdString(), "Gray");
    EXPECT_TRUE(tip.contains(QString::fromUtf8("选择扫描模式"))) << tip.toStdString();
    const platform::IniFile ini = platform::IniFile::Load(w.started.appDir + "Settings.ini");
    EXPECT_EQ(ini.ReadString("SCANNER test:0", "test-picture"), "Solid white");
}

// Every row of the dialog is shown whole: opening "高级" in a dialog sized
// for the folded state, and drawing the options anew after a switch,
// widen it as the rows need, never narrow it.
TEST(ScanPanelWindow, TheDialogKeepsRoomForEveryRowWhenAdvancedOpensAndWhenTheOptionsAreDrawnAnew) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    // Each row's label and editor at their full width; the narrowest found.
    const auto cut = [](TFormScanSetup* d) {
        QStringList rows;
        for (auto* form : d->findChildren<QFormLayout*>())
            for (int r = 0; r < form->rowCount(); ++r) {
                auto* label = form->itemAt(r, QFormLayout::LabelRole);
                auto* field = form->itemAt(r, QFormLayout::FieldRole);
                if (!label || !field || !label->widget() || !label->widget()->isVisible()) continue;
                auto* text = qobject_cast<QLabel*>(label->widget());
                if (text && (text->width() < text->sizeHint().width() ||
                             field->widget()->width() < field->widget()->minimumSizeHint().width()))
                    rows << text->text();
            }
        return rows.join(", ").toStdString();
    };
    std::string folded = "-", opened = "-", drawnAgain = "-";
    int widthFolded = 0, widthOpened = 0;
    w.ScanThroughTheDialog([&](TFormScanSetup* d) {
        d->show();
        QApplication::processEvents();
        widthFolded = d->width();
        folded = cut(d);
        d->ButtonAdvanced->click();
        QApplication::processEvents();
        widthOpened = d->width();
        opened = cut(d);
        Shot(d, "scanner_dialog_opened");
        if (auto* delay = qobject_cast<QCheckBox*>(d->OptionWidget("read-delay"))) delay->click();
        QApplication::processEvents();
        drawnAgain = cut(d);
        d->findChild<QCheckBox*>("read-delay")->click();  // back as it was
    });
    EXPECT_EQ(folded, "");
    EXPECT_EQ(opened, "");
    EXPECT_EQ(drawnAgain, "");
    EXPECT_GE(widthOpened, widthFolded);
}

// The caption names the device whole, or with its middle left out when the
// name is longer than a screen; folded, "高级" leaves no empty box behind.
TEST(ScanPanelWindow, TheDialogsCaptionNamesTheDeviceAndTheFoldedAdvancedPartTakesNoRoom) {
    ScanWindow w;
    ASSERT_TRUE(w.Start());
    w.Feeder(1);
    QString caption;
    int width = 0, captionWidth = 0;
    bool boxShownFolded = true, boxShownOpen = false, toggle = false;
    w.ScanThroughTheDialog([&](TFormScanSetup* d) {
        caption = d->windowTitle();
        width = d->width();
        captionWidth = d->fontMetrics().horizontalAdvance(caption);
        boxShownFolded = d->GroupAdvanced && d->GroupAdvanced->isVisible();
        if (QAbstractButton* open = ButtonNamed(d, "高级")) {
            toggle = true;
            open->click();
            boxShownOpen = d->GroupAdvanced && d->GroupAdvanced->isVisible() && d->OptionWidget("read-delay") &&
                           d->OptionWidget("read-delay")->isVisible();
        }
        Shot(d, "scanner_dialog_open");
    });
    const std::string product = w.panel->Rules().Controls()[kEdtScanerName].text;
    EXPECT_EQ(caption.toStdString(), "扫描设置 - " + product);
    EXPECT_GE(width, captionWidth + 100);  // room beside the title bar's buttons
    EXPECT_FALSE(boxShownFolded);
    EXPECT_TRUE(toggle);
    EXPECT_TRUE(boxShownOpen);

    const std::string longName = "Vendor " + std::string(300, 'x') + " model-tail";
    capture::ScanSetup none(std::vector<capture::OptionDesc>{}, {});
    TFormScanSetup d(none, longName);
    const QString title = d.windowTitle();
    EXPECT_TRUE(title.startsWith(QString::fromUtf8("扫描设置 - Vendor xx"))) << title.toStdString();
    EXPECT_TRUE(title.endsWith("xx model-tail")) << title.toStdString();
    EXPECT_TRUE(title.contains(QChar(0x2026))) << title.toStdString();
    EXPECT_LT(d.fontMetrics().horizontalAdvance(title), QGuiApplication::primaryScreen()->availableGeometry().width());
}

}  // namespace
}  // namespace docketeer::workspace::scanpanel
