// A workspace started as the program starts it, over a temporary program
// folder and archive root, with the main window shown offscreen. Message
// boxes go to a recording sink whose answers the test queues. For the GUI
// tests of the areas that bind commands into the main window.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/program_main.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::testing {

/// Opens nothing; keeps what it was asked to open.
class NullOpener : public mainwindow::DocumentOpener {
public:
    void Open(const std::string& path, std::function<void(bool)> done) override {
        opened.push_back(path);
        done(true);
    }
    std::vector<std::string> opened;
};

class StartedWorkspace {
public:
    /// `name` makes the folder unique beside the process id.
    explicit StartedWorkspace(const std::string& name) {
        namespace fs = std::filesystem;
        base = fs::temp_directory_path() / ("dk_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "app");
        fs::create_directories(base / "root");
        fs::create_directories(base / "sane");
        appDir = (base / "app").string() + "/";
        ::setenv("DOCKETEER_APPDIR", appDir.c_str(), 1);
        // No scanner of the machine's is looked at.
        std::ofstream((base / "sane" / "dll.conf").string()) << "\n";
        ::setenv("SANE_CONFIG_DIR", (base / "sane").string().c_str(), 1);
        std::ofstream(appDir + "Settings.ini") << "[SYSTEM]\nROOTPATH=" << (base / "root").string() << "\n";
    }

    /// Starts the program's forms and shows the main window; false when the
    /// start-up did not get ready.
    bool Start(startup::ComponentFactories factories = startup::DefaultComponentFactories()) {
        ws = std::make_unique<startup::Workspace>(startup::WorkspaceServices{&ui, &opener, std::move(factories)});
        const startup::StartupReport report = startup::RunStartup(*ws, ui);
        if (report.outcome != startup::StartupOutcome::Ready || !ws->Form1()) return false;
        form = ws->Form1();
        form->resize(1200, 800);
        form->show();
        QCoreApplication::processEvents();
        return true;
    }

    ~StartedWorkspace() {
        answers_.reset();
        if (form) form->close();
        ws.reset();
        ::unsetenv("DOCKETEER_APPDIR");
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }

    /// Runs `act` on the modal dialog of class `Dialog` once it is up. The
    /// wait ends with this workspace: a dialog that never came is not
    /// answered in a later test, whose locals `act` would no longer reach.
    template <class Dialog>
    void WhenModal(std::function<void(Dialog*)> act) {
        auto* poll = new QTimer(answers_.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d) return;
            poll->stop();  // `act` may wait in a dialog of its own
            poll->deleteLater();
            act(d);
        });
        poll->start();
    }

    std::filesystem::path base;
    std::string appDir;
    common::RecordingMessageSink ui;
    NullOpener opener;
    std::unique_ptr<startup::Workspace> ws;
    mainwindow::TForm1* form = nullptr;

private:
    std::unique_ptr<QObject> answers_ = std::make_unique<QObject>();  ///< parent of the waiting answers
};

}  // namespace docketeer::workspace::testing
