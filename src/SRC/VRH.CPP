// The program's Main: start-up, the main loop and shut-down.
#include "os_linux.hpp"

int Main(int /*argc*/, char** /*argv*/) {
    OsInit();
    return 0;
}
