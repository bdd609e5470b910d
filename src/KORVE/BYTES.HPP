// Bounds-checked little-endian reading and writing of outside bytes.
//
// Everything read from a file, a resource or the link goes through ByteReader.
// It fails closed: a read past the end yields 0 (or nothing), marks the reader
// failed, and every later read is inert. Callers check ok() after each section.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "TYPES.HPP"

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8*>(data)), size_(size) {}
    explicit ByteReader(const std::vector<uint8>& v) : ByteReader(v.data(), v.size()) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    const uint8* data() const { return data_; }
    void fail() { ok_ = false; }

    // True when n more bytes can be read; otherwise marks the reader failed.
    bool need(size_t n) {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    void seek(size_t pos) {
        if (!ok_ || pos > size_) {
            ok_ = false;
            return;
        }
        pos_ = pos;
    }
    void skip(size_t n) {
        if (need(n)) pos_ += n;
    }
    uint8 u8() {
        if (!need(1)) return 0;
        return data_[pos_++];
    }
    uint16 u16() {
        if (!need(2)) return 0;
        uint16 v = uint16(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32 u32() {
        if (!need(4)) return 0;
        uint32 v = uint32(data_[pos_]) | (uint32(data_[pos_ + 1]) << 8) |
                   (uint32(data_[pos_ + 2]) << 16) | (uint32(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int8 i8() { return int8(u8()); }
    int16 i16() { return int16(u16()); }
    int32 i32() { return int32(u32()); }
    // Copies n bytes out; on failure the destination is zero-filled.
    bool bytes(void* out, size_t n) {
        if (!need(n)) {
            if (n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // Address of the next n bytes, or null (and failed) when they are not there.
    const uint8* view(size_t n) {
        if (!need(n)) return nullptr;
        const uint8* p = data_ + pos_;
        pos_ += n;
        return p;
    }

private:
    const uint8* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

class ByteWriter {
public:
    void u8(uint8 v) { buf_.push_back(v); }
    void u16(uint16 v) {
        buf_.push_back(uint8(v));
        buf_.push_back(uint8(v >> 8));
    }
    void u32(uint32 v) {
        for (int i = 0; i < 4; ++i) buf_.push_back(uint8(v >> (8 * i)));
    }
    void i8(int8 v) { u8(uint8(v)); }
    void i16(int16 v) { u16(uint16(v)); }
    void i32(int32 v) { u32(uint32(v)); }
    void bytes(const void* p, size_t n) {
        const uint8* b = static_cast<const uint8*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    // Writes s and pads with NULs (or cuts) to exactly n bytes.
    void fixedString(const std::string& s, size_t n) {
        size_t k = s.size() < n ? s.size() : n;
        bytes(s.data(), k);
        zeros(n - k);
    }
    void patchU32(size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i) buf_[at + i] = uint8(v >> (8 * i));
    }
    void patchU16(size_t at, uint16 v) {
        buf_[at] = uint8(v);
        buf_[at + 1] = uint8(v >> 8);
    }
    size_t size() const { return buf_.size(); }
    const std::vector<uint8>& data() const { return buf_; }
    std::vector<uint8>& data() { return buf_; }

private:
    std::vector<uint8> buf_;
};

// Writes a whole record built with a ByteWriter (see ARCHIVE.HPP).
#include "ARCHIVE.HPP"
inline bool ArchiveWrite(FILE* file, const ByteWriter& w) {
    return ArchiveWrite(file, w.data().data(), w.size());
}

// The archive slot of a fixed record of size bytes: SAVE_WRITE writes what
// write(ByteWriter&) puts down; RESTORE_READ reads size bytes and hands them
// to read(ByteReader&) (a short read hands nothing); other modes do nothing.
template <class Write, class Read>
void ArchiveRecord(uint16 mode, FILE* file, size_t size, Write write, Read read) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        write(w);
        ArchiveWrite(file, w);
    } else if (mode == RESTORE_READ) {
        std::vector<uint8> bytes(size);
        if (ArchiveRead(file, bytes.data(), size)) {
            ByteReader r(bytes);
            read(r);
        }
    }
}
