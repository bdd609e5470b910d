#include "file_linux.hpp"

void OsFindDataDir() {}
