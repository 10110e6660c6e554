#include <csignal>

#include "Unit1.h"
#include "application.h"

int main(int argc, char** argv) {
    // A file-size limit must make the write fail with EFBIG, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Application application(argc, argv);
    TForm1 form;
    form.show();
    return application.exec();
}
