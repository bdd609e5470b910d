// Platform layer: FFmpeg, the movie layer's decoder, loaded when the first
// movie opens instead of with the program. Linked in, its libraries and the
// dozens they bring with them would be mapped and relocated at every start
// of the program (most of its start-up), though most runs of the game show
// a movie late or never. The libraries are those of the FFmpeg this build
// was compiled against, by their version's names; the functions the movie
// layer calls are looked up once and reached through the table below.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <string>

// The FFmpeg functions of the movie layer: (library, name).
#define VRH_MOVIE_DECODER_FUNCTIONS(F) \
    F(avutil, av_frame_alloc)          \
    F(avutil, av_frame_free)           \
    F(avutil, av_frame_unref)          \
    F(avutil, av_free)                 \
    F(avutil, av_freep)                \
    F(avutil, av_malloc)               \
    F(avutil, av_get_bytes_per_sample) \
    F(avutil, av_get_packed_sample_fmt) \
    F(avutil, av_sample_fmt_is_planar) \
    F(avutil, av_log_get_level)        \
    F(avutil, av_log_set_level)        \
    F(avcodec, av_packet_alloc)        \
    F(avcodec, av_packet_free)         \
    F(avcodec, av_packet_unref)        \
    F(avcodec, avcodec_alloc_context3) \
    F(avcodec, avcodec_find_decoder)   \
    F(avcodec, avcodec_free_context)   \
    F(avcodec, avcodec_open2)          \
    F(avcodec, avcodec_parameters_to_context) \
    F(avcodec, avcodec_send_packet)    \
    F(avcodec, avcodec_receive_frame)  \
    F(avformat, av_find_input_format)  \
    F(avformat, av_read_frame)         \
    F(avformat, avformat_alloc_context) \
    F(avformat, avformat_open_input)   \
    F(avformat, avformat_close_input)  \
    F(avformat, avio_alloc_context)    \
    F(avformat, avio_context_free)

struct MovieDecoderApi {
#define VRH_MOVIE_DECODER_SLOT(lib, name) decltype(&::name) name = nullptr;
    VRH_MOVIE_DECODER_FUNCTIONS(VRH_MOVIE_DECODER_SLOT)
#undef VRH_MOVIE_DECODER_SLOT
};

// The decoder's functions, loaded at the first call; null while they cannot
// be (a library or a function missing), with the reason in *error. A failed
// load is tried again at the next call.
const MovieDecoderApi* MovieLoadDecoder(std::string* error);
// The loaded table; only once MovieLoadDecoder has given it.
const MovieDecoderApi& MovieDecoder();
// Whether it has been loaded, and the test seam that names its libraries:
// movie_linux.hpp.
