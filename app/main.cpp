#include <csignal>

#include "Unit1.h"
#include "application.h"
#include "database_file_write.h"

int main(int argc, char** argv) {
    // A file-size limit must make the write fail with EFBIG, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The kernel copies the database file while the toolkit and the window come up.
    DatabaseFileWrite database = TForm1::startDatabaseFileWrite();
    Application application(argc, argv);
    TForm1 form(std::move(database));
    form.show();
    return application.exec();
}
