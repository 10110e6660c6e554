#include <csignal>

#include "Unit1.h"
#include "application.h"
#include "database_file_write.h"
#include "warmup/font_configuration.h"
#include "warmup/session_bus.h"

int main(int argc, char** argv) {
    // A file-size limit must make the write fail with EFBIG, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // While the toolkit comes up (mostly waiting for the display), the desktop's font
    // configuration is read and the kernel copies the database file; while the window's controls
    // are made, the session bus that accessibility needs is connected.
    warmup::BackgroundTask fontConfiguration = warmup::readFontConfiguration();
    DatabaseFileWrite database = TForm1::startDatabaseFileWrite();
    Application application(argc, argv);
    warmup::BackgroundTask sessionBus = warmup::connectSessionBus();
    fontConfiguration.finish();
    TForm1 form(std::move(database));
    sessionBus.finish();
    form.show();
    return application.exec();
}
