// The process entry of the program `vrh`.
#include "os_linux.hpp"

int main(int argc, char** argv) { return OsRunEntry(argc, argv, Main); }
