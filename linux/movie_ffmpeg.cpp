#include "movie_ffmpeg.hpp"

#include <dlfcn.h>

#include "movie_linux.hpp"


namespace {

#define VRH_STR2(x) #x
#define VRH_STR(x) VRH_STR2(x)

// The file names of the libraries of the FFmpeg the build was compiled
// against: their major versions are the layout of the structures it reads.
constexpr const char* kAvutil = "libavutil.so." VRH_STR(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." VRH_STR(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." VRH_STR(LIBAVFORMAT_VERSION_MAJOR);

struct Names {
    std::string avutil = kAvutil, avcodec = kAvcodec, avformat = kAvformat;
};

Names gNames;
MovieDecoderApi gApi;
bool gLoaded = false;

// Opens one library (kept open for the life of the process).
void* OpenLibrary(const std::string& name, std::string* error) {
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        const char* why = dlerror();
        *error = why ? why : name + ": cannot be opened";
    }
    return h;
}

}  // namespace

const MovieDecoderApi* MovieLoadDecoder(std::string* error) {
    if (gLoaded) return &gApi;
    // Each library in the order they need each other.
    void* avutil = OpenLibrary(gNames.avutil, error);
    if (!avutil) return nullptr;
    void* avcodec = OpenLibrary(gNames.avcodec, error);
    if (!avcodec) return nullptr;
    void* avformat = OpenLibrary(gNames.avformat, error);
    if (!avformat) return nullptr;
    MovieDecoderApi api;
#define VRH_MOVIE_DECODER_FIND(lib, name)                                            \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name));              \
    if (!api.name) {                                                                 \
        if (error) *error = gNames.lib + " has no " #name;                           \
        return nullptr;                                                              \
    }
    VRH_MOVIE_DECODER_FUNCTIONS(VRH_MOVIE_DECODER_FIND)
#undef VRH_MOVIE_DECODER_FIND
    gApi = api;
    gLoaded = true;
    return &gApi;
}

const MovieDecoderApi& MovieDecoder() { return gApi; }

bool MovieDecoderLoaded() { return gLoaded; }

void MovieSetDecoderLibrariesForTest(const char* avutil, const char* avcodec, const char* avformat) {
    gNames.avutil = avutil ? avutil : kAvutil;
    gNames.avcodec = avcodec ? avcodec : kAvcodec;
    gNames.avformat = avformat ? avformat : kAvformat;
    gLoaded = false;
    gApi = MovieDecoderApi();
}
