// Preloaded into a Qt program: at the first paint of its top-level window it prints the time since
// BENCH_T0_NS (the wall clock when the harness started the process) and the resident memory,
// then ends the process.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->isWindow() &&
            widget->objectName() == QLatin1String("Form1")) {
            // Let this paint finish, then report.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    const char* t0 = std::getenv("BENCH_T0_NS");
                    const double ms = t0 ? (nowNs() - std::atoll(t0)) / 1e6 : -1;
                    std::printf("first_paint_ms=%.2f rss_kb=%ld\n", ms, residentKb());
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

void install() { qApp->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
