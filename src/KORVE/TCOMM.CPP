// The link packet, its names and checksum, and the null device.
#include "TCOMM.HPP"

#include <cstring>

#include "BYTES.HPP"
#include "os_linux.hpp"

namespace {

const char* const kErrorNames[COMM_ERROR_NAMES] = {
    "OK",           "NULL CLASS",           "INIT FAILED",    "CONNECTION FAILED",
    "PACKET FAILED", "PACKET NOT AVAILABLE", "UNKNOWN PACKET", "UNEXPECTED PACKET",
    "SEND FAILED",  "BAD CHECKSUM",         "TIMEOUT",        "NOT A MODEM",
    "TIMEOUT (BUFFER FULL)", "TIMEOUT (NO ACK)", "PREMATURE ACK", "UNKNOWN ERROR",
    "DATA NAK",     "BAD PACKET TYPE",
};

const char* const kTypeNames[COMM_PACKET_TYPE_NAMES] = {
    "_XFER_BLOCK_DATA",       "_XFER_BLOCK_REQUEST_ID",  "_XFER_BLOCK_ID",  "_XFER_BLOCK_REQUEST_RESEND",
    "_XFER_BLOCK_NAME",       "_XFER_BLOCK_VOICE",       "_XFER_BLOCK_VOICE_HEADER",
    "_XFER_BLOCK_VOICE_END",  "BLOCK_HEADER",            "BLOCK_DATA",      "BLOCK_END",
    "DATA_ACK",               "DATA_NAK",                "CONNECT",         "CONNECT_OK",
    "EMPTY_PACKET",           "BAD_PACKET_TYPE",
};

}  // namespace

const char* CommErrorName(uint8 code) { return code < COMM_ERROR_NAMES ? kErrorNames[code] : ""; }

const char* CommPacketTypeName(int32 type) {
    return type >= 0 && type < COMM_PACKET_TYPE_NAMES ? kTypeNames[type] : "";
}

void CommWriteHeader(const CommPacket& p, uint8 out[COMM_WIRE_HEADER_BYTES]) {
    ByteWriter w;
    for (int32 v : {p.wSeq, p.type, p.arg, p.len, p.dest, p.src, p.signature, p.hdrSum, p.dataSum})
        w.i32(v);
    std::memcpy(out, w.data().data(), COMM_WIRE_HEADER_BYTES);
}

bool CommReadHeader(const uint8* in, size_t size, CommPacket* out) {
    if (!in || !out || size < COMM_WIRE_HEADER_BYTES) return false;
    ByteReader r(in, COMM_WIRE_HEADER_BYTES);
    out->wSeq = r.i32();
    out->type = r.i32();
    out->arg = r.i32();
    out->len = r.i32();
    out->dest = r.i32();
    out->src = r.i32();
    out->signature = r.i32();
    out->hdrSum = r.i32();
    out->dataSum = r.i32();
    return r.ok();
}

void CommCopyHeader(const CommPacket& from, CommPacket* to) {
    uint8* data = to->data;
    const int32 reserved = to->reserved;
    *to = from;
    to->data = data;
    to->reserved = reserved;
}

uint32 CommChecksum(const uint8* bytes, size_t count) {
    if (!bytes || count == 0) return 0;
    uint32 s = 0;
    for (size_t i = 0; i < count; ++i) s += uint32(bytes[i]) * uint32(i + 1);
    return s + s / 65535u;
}

uint32 CommNowMs() {
    uint32 t[2] = {0, 0};
    OsClockGetTime(1, t);
    return t[0] * 1000u + t[1] / 1000000u;
}

void TComm::NumberPacket(CommPacket* packet, bool resend) {
    if (!packet || resend) return;
    packet->wSeq = nextSeq_;
    nextSeq_ = nextSeq_ == 255 ? 1 : uint8(nextSeq_ + 1);
}

TNULL& TNULL::Instance() {
    static TNULL null;
    return null;
}
