// The program as it starts for the operator, for the start-up benchmark: at
// the main window's first paint it writes one byte to the descriptor named
// by DOCKETEER_PROBE_FD and quits. A message box shown on the way (the
// missing barcode reader) is answered at once, as nobody is there to.
#include <unistd.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdlib>

#include "docketeer/workspace/startup/program_main_qt.h"

namespace {

class Probe : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(o))
                QMetaObject::invokeMethod(
                    box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        }
        // The main window itself may never be painted (its children cover
        // it): the first paint of any of its widgets counts.
        if (e->type() == QEvent::Paint && !painted_ && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window()->objectName() == "Form1") {
            painted_ = true;
            // Queued: the paint this event starts is finished by then.
            QMetaObject::invokeMethod(
                this,
                [] {
                    const char* fd = std::getenv("DOCKETEER_PROBE_FD");
                    if (fd && ::write(std::atoi(fd), "p", 1) != 1) std::_Exit(3);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool painted_ = false;
};

// Runs as the program's application object is made, before start-up.
void InstallProbe() {
    auto* probe = new Probe;
    probe->setParent(qApp);
    qApp->installEventFilter(probe);
}
Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

}  // namespace

int main(int argc, char** argv) { return docketeer::workspace::startup::ProgramMain(argc, argv); }
