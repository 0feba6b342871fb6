// Loopback capture on Linux: a record stream on the monitor of the default sink, through
// libpulse (PulseAudio, or PipeWire's Pulse server). The stream is driven by a plain main loop
// that runs only when the owner reads, so an idle capture costs no thread and no wake-ups.
//
// libpulse is loaded when the first capture opens: it brings a score of libraries (codecs,
// crypto) that every start would otherwise load, and the program works without it but for
// the music mode.

#include "platform/audio_loopback.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace kestrava::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Granularity in which the server hands over captured sound: about two arrive between two
// reads, so the newest sample is fresh enough while the server wakes up only 20 times a second.
constexpr pa_usec_t kFragment = 50 * PA_USEC_PER_MSEC;
// What the server keeps for a reader that falls behind; older sound is dropped.
constexpr pa_usec_t kBacklog = 1000 * PA_USEC_PER_MSEC;
// Bound on the events handled in one read, so that a flood cannot hold the caller.
constexpr int kMaxDispatchPerRead = 256;

// The functions we call, resolved from the library at run time.
#define KESTRAVA_PULSE_FUNCTIONS(X)   \
  X(pa_context_connect)               \
  X(pa_context_disconnect)            \
  X(pa_context_get_server_info)       \
  X(pa_context_get_sink_info_by_name) \
  X(pa_context_get_state)             \
  X(pa_context_new)                   \
  X(pa_context_unref)                 \
  X(pa_mainloop_dispatch)             \
  X(pa_mainloop_free)                 \
  X(pa_mainloop_get_api)              \
  X(pa_mainloop_iterate)              \
  X(pa_mainloop_new)                  \
  X(pa_mainloop_poll)                 \
  X(pa_mainloop_prepare)              \
  X(pa_operation_cancel)              \
  X(pa_operation_get_state)           \
  X(pa_operation_unref)               \
  X(pa_sample_spec_valid)             \
  X(pa_stream_connect_record)         \
  X(pa_stream_disconnect)             \
  X(pa_stream_drop)                   \
  X(pa_stream_get_sample_spec)        \
  X(pa_stream_get_state)              \
  X(pa_stream_new)                    \
  X(pa_stream_peek)                   \
  X(pa_stream_readable_size)          \
  X(pa_stream_unref)                  \
  X(pa_usec_to_bytes)

struct PulseLibrary {
#define KESTRAVA_PULSE_POINTER(name) decltype(&::name) name = nullptr;
  KESTRAVA_PULSE_FUNCTIONS(KESTRAVA_PULSE_POINTER)
#undef KESTRAVA_PULSE_POINTER
};

// Loaded once and kept for the program's life; nullptr when the library or one of its
// functions is missing.
const PulseLibrary* Pulse() {
  static const std::optional<PulseLibrary> library = []() -> std::optional<PulseLibrary> {
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    PulseLibrary functions;
    bool complete = true;
#define KESTRAVA_PULSE_RESOLVE(name)                                                 \
  functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handle, #name)); \
  complete = complete && functions.name != nullptr;
    KESTRAVA_PULSE_FUNCTIONS(KESTRAVA_PULSE_RESOLVE)
#undef KESTRAVA_PULSE_RESOLVE
    if (!complete) return std::nullopt;
    return functions;
  }();
  return library ? &*library : nullptr;
}

struct SinkChoice {
  std::string monitor;
  pa_sample_spec format{};
};

class PulseLoopbackStream : public AudioLoopbackStream {
 public:
  explicit PulseLoopbackStream(const PulseLibrary& library) : lib_(library) {}
  ~PulseLoopbackStream() override { Close(); }
  PulseLoopbackStream(const PulseLoopbackStream&) = delete;
  PulseLoopbackStream& operator=(const PulseLoopbackStream&) = delete;

  bool Open(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    loop_ = lib_.pa_mainloop_new();
    if (!loop_) return false;
    context_ = lib_.pa_context_new(lib_.pa_mainloop_get_api(loop_), "Kestrava");
    if (!context_) return false;
    if (lib_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    if (!RunUntil([this] { return ContextSettled(); }, deadline)) return false;
    if (lib_.pa_context_get_state(context_) != PA_CONTEXT_READY) return false;

    std::optional<SinkChoice> sink = DefaultSink(deadline);
    if (!sink) return false;

    pa_sample_spec format = sink->format;
    format.format = PA_SAMPLE_S16NE;
    if (!lib_.pa_sample_spec_valid(&format)) return false;
    stream_ = lib_.pa_stream_new(context_, "Music mode loopback", &format, nullptr);
    if (!stream_) return false;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(lib_.pa_usec_to_bytes(kBacklog, &format));
    attr.fragsize = static_cast<uint32_t>(lib_.pa_usec_to_bytes(kFragment, &format));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    if (lib_.pa_stream_connect_record(stream_, sink->monitor.c_str(), &attr,
                                      PA_STREAM_ADJUST_LATENCY) < 0) {
      return false;
    }
    if (!RunUntil([this] { return StreamSettled(); }, deadline)) return false;
    if (lib_.pa_stream_get_state(stream_) != PA_STREAM_READY) return false;

    const pa_sample_spec* actual = lib_.pa_stream_get_sample_spec(stream_);
    if (!actual || actual->format != PA_SAMPLE_S16NE) return false;
    format_.sampleRate = actual->rate;
    format_.channels = actual->channels;
    format_.bitsPerSample = 16;
    return true;
  }

  AudioFormat Format() const override { return format_; }

  bool Read(std::vector<int16_t>& samples) override {
    if (failed_) return false;
    // Take in whatever the server sent since the last read, without waiting for more.
    for (int i = 0; i < kMaxDispatchPerRead; ++i) {
      const int dispatched = lib_.pa_mainloop_iterate(loop_, 0, nullptr);
      if (dispatched < 0) return Fail();
      if (dispatched == 0) break;
    }
    if (lib_.pa_context_get_state(context_) != PA_CONTEXT_READY ||
        lib_.pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return Fail();
    }
    while (lib_.pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (lib_.pa_stream_peek(stream_, &data, &bytes) < 0) return Fail();
      if (bytes == 0) break;
      const size_t old = pending_.size();
      pending_.resize(old + bytes);
      if (data) {
        std::memcpy(pending_.data() + old, data, bytes);
      } else {
        std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(old), pending_.end(), 0);
      }
      if (lib_.pa_stream_drop(stream_) < 0) return Fail();
    }
    // Whole samples only; an odd byte waits for the next read.
    const size_t whole = pending_.size() / sizeof(int16_t);
    if (whole > 0) {
      const size_t old = samples.size();
      samples.resize(old + whole);
      std::memcpy(samples.data() + old, pending_.data(), whole * sizeof(int16_t));
      pending_.erase(pending_.begin(),
                     pending_.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(int16_t)));
    }
    return true;
  }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  bool ContextSettled() const {
    const pa_context_state_t s = lib_.pa_context_get_state(context_);
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
  }

  bool StreamSettled() const {
    const pa_stream_state_t s = lib_.pa_stream_get_state(stream_);
    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s) ||
           !PA_CONTEXT_IS_GOOD(lib_.pa_context_get_state(context_));
  }

  // Runs the main loop until done() holds; false when the deadline passes or the loop fails.
  bool RunUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (lib_.pa_mainloop_prepare(loop_, static_cast<int>(std::min<long long>(left, 50000))) < 0 ||
          lib_.pa_mainloop_poll(loop_) < 0 || lib_.pa_mainloop_dispatch(loop_) < 0) {
        return false;
      }
    }
    return true;
  }

  bool RunOperation(pa_operation* op, Clock::time_point deadline) {
    if (!op) return false;
    const bool done = RunUntil(
        [&] {
          return lib_.pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                 !PA_CONTEXT_IS_GOOD(lib_.pa_context_get_state(context_));
        },
        deadline);
    const bool completed = done && lib_.pa_operation_get_state(op) == PA_OPERATION_DONE;
    lib_.pa_operation_cancel(op);  // no-op once done; keeps a late reply away from our stack
    lib_.pa_operation_unref(op);
    return completed;
  }

  // The monitor source and the sample format of the server's default sink.
  std::optional<SinkChoice> DefaultSink(Clock::time_point deadline) {
    struct Query {
      std::string sinkName;
      bool haveSink = false;
      SinkChoice choice;
    } query;

    pa_operation* op = lib_.pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* user) {
          auto* q = static_cast<Query*>(user);
          if (info && info->default_sink_name) q->sinkName = info->default_sink_name;
        },
        &query);
    if (!RunOperation(op, deadline) || query.sinkName.empty()) return std::nullopt;

    op = lib_.pa_context_get_sink_info_by_name(
        context_, query.sinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
          auto* q = static_cast<Query*>(user);
          if (eol != 0 || !info || !info->monitor_source_name) return;
          q->choice.monitor = info->monitor_source_name;
          q->choice.format = info->sample_spec;
          q->haveSink = true;
        },
        &query);
    if (!RunOperation(op, deadline) || !query.haveSink) return std::nullopt;
    return query.choice;
  }

  void Close() {
    if (stream_) {
      if (PA_STREAM_IS_GOOD(lib_.pa_stream_get_state(stream_))) lib_.pa_stream_disconnect(stream_);
      lib_.pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      lib_.pa_context_disconnect(context_);
      lib_.pa_context_unref(context_);
      context_ = nullptr;
    }
    if (loop_) {
      lib_.pa_mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

  const PulseLibrary& lib_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  AudioFormat format_;
  std::vector<uint8_t> pending_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<AudioLoopbackStream> OpenAudioLoopback(std::chrono::milliseconds timeout) {
  const PulseLibrary* library = Pulse();
  if (!library) return nullptr;
  auto stream = std::make_unique<PulseLoopbackStream>(*library);
  if (!stream->Open(timeout)) return nullptr;
  return stream;
}

}  // namespace kestrava::platform
