#include "AUTIL.HPP"

long AFileLength(FILE* file) {
    if (!file) return -1;
    long pos = std::ftell(file);
    if (pos < 0) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long len = std::ftell(file);
    if (std::fseek(file, pos, SEEK_SET) != 0) return -1;
    return len;
}
