// Preloaded into a Qt program: at the first paint of its top-level window it prints the time since
// BENCH_T0_NS (the wall clock when the harness started the process) and the resident memory,
// then ends the process.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// One line of /proc/self/status, in kB.
long statusKb(const char* key) {
    long value = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, key, length) == 0) value = std::atol(line + length);
        std::fclose(status);
    }
    return value;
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
                    std::printf("first_paint_ms=%.2f rss_kb=%ld anon_kb=%ld file_kb=%ld\n", ms,
                                statusKb("VmRSS:"), statusKb("RssAnon:"), statusKb("RssFile:"));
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
