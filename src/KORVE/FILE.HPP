// The engine's checked file.
//
// TFile owns one open file and remembers the name it was opened with, so that
// a failed read or seek stops the program with a message naming the file.
// Names are DOS names, opened through the platform's OsFileOpen.
#pragma once

#include <cstddef>
#include <cstdio>

#include "TYPES.HPP"

// The length of an open file in bytes, its position kept; 0 for no file or
// when the length cannot be found.
long AFileLength(FILE* file);

class TFile {
public:
    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Keeps path as the name (at most 79 characters) and opens it. A failure
    // is fatal when fatal is set, otherwise the result is false.
    bool Open(const char* path, const char* mode, bool fatal);
    void Close();
    // The file's length in bytes; the position is unchanged.
    long Length();
    // Reads count elements; fewer is fatal.
    size_t Read(void* buffer, size_t size, size_t count);
    // Moves the position (SEEK_SET, SEEK_CUR, SEEK_END); failure is fatal.
    int Seek(long offset, int origin);
    // The next byte, or EOF. Unchecked.
    int ReadByte();
    // Elements written. Unchecked.
    size_t Write(const void* data, size_t size, size_t count);

    bool IsOpen() const { return file_ != nullptr; }
    const char* Name() const { return name_; }
    FILE* Stream() const { return file_; }

private:
    FILE* file_;
    char name_[80];
};
