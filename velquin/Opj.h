// Ownership of OpenJPEG's handles, and the settings every codec of ours gets.
#pragma once

#include <openjpeg.h>
#include <opj_config.h>

#include <cstddef>
#include <memory>
#include <string>

namespace velquin {

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// What OpenJPEG reported while one file was coded; kept for the debugger, never shown.
struct CodecMessages {
  std::string errors;
};

// Routes the codec's error text into messages and silences its warnings and information,
// then lets it use the call's thread count (else OPJ_NUM_THREADS, else every CPU the process may
// use) (OpenJPEG 2.2 and later decode, 2.5 and later also encode, on worker threads). Call after
// opj_setup_decoder or opj_setup_encoder.
void PrepareCodec(opj_codec_t* codec, CodecMessages& messages);
// The same with `threads` worker threads (1: none), whatever the call and OPJ_NUM_THREADS say.
void PrepareCodec(opj_codec_t* codec, CodecMessages& messages, int threads);

// The threads OpenJPEG's codecs get, and our own work on the planes as many: the call's thread
// count, else OPJ_NUM_THREADS as OpenJPEG reads it (a count, or ALL_CPUS), else every CPU the
// process may use. Call on the thread that runs the call.
int WorkerCount();

}  // namespace velquin
