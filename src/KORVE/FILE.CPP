#include "FILE.HPP"

#include <cstdint>
#include <cstring>

#include "file_linux.hpp"

long AFileLength(FILE* file) {
    if (!file) return 0;
    long pos = std::ftell(file);
    if (pos < 0) return 0;
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(file);
    std::fseek(file, pos, SEEK_SET);
    return length < 0 ? 0 : length;
}

TFile::TFile() : file_(nullptr) { name_[0] = '\0'; }

TFile::~TFile() { Close(); }

bool TFile::Open(const char* path, const char* mode, bool fatal) {
    // Reopening a TFile gives up the file it held.
    Close();
    std::snprintf(name_, sizeof name_, "%s", path ? path : "");
    file_ = OsFileOpen(path, mode);
    if (file_) return true;
    if (fatal) APanicF("Unable to open file: %s as '%s'\n", path ? path : "", mode ? mode : "");
    return false;
}

void TFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

long TFile::Length() { return AFileLength(file_); }

size_t TFile::Read(void* buffer, size_t size, size_t count) {
    size_t got = 0;
    if (count && size) {
        if (file_ && buffer) got = std::fread(buffer, size, count, file_);
    } else {
        got = count;
    }
    if (got < count)
        APanicF("TFile(%s)::Read(%lx, %ld, %ld) - fread() error\n", name_,
                (unsigned long)(uintptr_t)buffer, long(size), long(count));
    return got;
}

int TFile::Seek(long offset, int origin) {
    if (!file_ || std::fseek(file_, offset, origin) != 0)
        APanicF("TFile(%s)::Seek(%ld, %d) - fseek() error\n", name_, offset, origin);
    return 0;
}

int TFile::ReadByte() { return file_ ? std::fgetc(file_) : EOF; }

size_t TFile::Write(const void* data, size_t size, size_t count) {
    if (!file_ || !data) return 0;
    return std::fwrite(data, size, count, file_);
}
