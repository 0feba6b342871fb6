// Loopback capture on Windows: a shared-mode WASAPI stream on the default render endpoint with
// the loopback flag, asked for 16-bit samples; where the engine refuses that format, the mix
// format is captured and converted here. The capturing thread is registered with the
// multimedia class scheduler as "Capture".
#include "platform/audio_loopback.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <cstdio>

#include "core/diagnostics.h"
#include "platform/windows/com_ptr.h"
#include "platform/windows/pcm16_format.h"

namespace kestrava::platform {

namespace {

constexpr CLSID kMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kIMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kIAudioClient = {
    0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
constexpr IID kIAudioCaptureClient = {
    0xC8ADBD64, 0xE71E, 0x48A0, {0xA4, 0xDE, 0x18, 0x5C, 0x39, 0x5C, 0xD3, 0x17}};

// The engine's own buffer length and period.
constexpr REFERENCE_TIME kDefaultDuration = 0;
// Packets taken in one read at most, so that a flood cannot hold the caller.
constexpr int kMaxPacketsPerRead = 256;

struct CoTaskFormat {
  WAVEFORMATEX* format = nullptr;
  ~CoTaskFormat() { CoTaskMemFree(format); }
};

class WasapiLoopbackStream : public AudioLoopbackStream {
 public:
  WasapiLoopbackStream() = default;
  ~WasapiLoopbackStream() override {
    if (client_ && started_) client_->Stop();
    capture_.Reset();
    client_.Reset();
    if (mmcss_ != nullptr) AvRevertMmThreadCharacteristics(mmcss_);
    if (comInitialised_) CoUninitialize();
  }
  WasapiLoopbackStream(const WasapiLoopbackStream&) = delete;
  WasapiLoopbackStream& operator=(const WasapiLoopbackStream&) = delete;

  bool Open() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comInitialised_ = SUCCEEDED(com);
    // RPC_E_CHANGED_MODE: the thread is in the other apartment kind, which serves as well.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return Fail("COM", com);

    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIMMDeviceEnumerator,
                                  enumerator.ReceiveVoid());
    if (FAILED(hr)) return Fail("device enumerator", hr);
    ComPtr<IMMDevice> endpoint;
    hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.Receive());
    if (FAILED(hr)) return Fail("default output", hr);
    hr = endpoint->Activate(kIAudioClient, CLSCTX_ALL, nullptr, client_.ReceiveVoid());
    if (FAILED(hr)) return Fail("audio client", hr);
    CoTaskFormat mix;
    hr = client_->GetMixFormat(&mix.format);
    if (FAILED(hr) || mix.format == nullptr) return Fail("mix format", hr);

    // The mix format's record has room for its own extension; the 16-bit form is made in a
    // copy of it, so the original stays for the fallback.
    const size_t formatBytes = sizeof(WAVEFORMATEX) + mix.format->cbSize;
    std::vector<uint8_t> wanted(reinterpret_cast<const uint8_t*>(mix.format),
                                reinterpret_cast<const uint8_t*>(mix.format) + formatBytes);
    auto* pcm16 = reinterpret_cast<WAVEFORMATEX*>(wanted.data());
    ConvertToPcm16(pcm16);
    hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK,
                             kDefaultDuration, 0, pcm16, nullptr);
    const WAVEFORMATEX* used = pcm16;
    if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT) {
      client_.Reset();
      hr = endpoint->Activate(kIAudioClient, CLSCTX_ALL, nullptr, client_.ReceiveVoid());
      if (FAILED(hr)) return Fail("audio client", hr);
      hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK,
                               kDefaultDuration, 0, mix.format, nullptr);
      used = mix.format;
    }
    if (FAILED(hr)) return Fail("loopback stream", hr);
    std::optional<SampleLayout> layout = LayoutOf(*used);
    if (!layout) return Fail("sample format", E_FAIL);
    layout_ = *layout;
    format_.sampleRate = used->nSamplesPerSec;
    format_.channels = used->nChannels;
    format_.bitsPerSample = 16;

    hr = client_->GetService(kIAudioCaptureClient, capture_.ReceiveVoid());
    if (FAILED(hr)) return Fail("capture client", hr);
    DWORD taskIndex = 0;
    mmcss_ = AvSetMmThreadCharacteristicsW(L"Capture", &taskIndex);
    hr = client_->Start();
    if (FAILED(hr)) return Fail("start", hr);
    started_ = true;
    return true;
  }

  AudioFormat Format() const override { return format_; }

  bool Read(std::vector<int16_t>& samples) override {
    if (failed_) return false;
    for (int packet = 0; packet < kMaxPacketsPerRead; ++packet) {
      UINT32 frames = 0;
      if (FAILED(capture_->GetNextPacketSize(&frames))) return Lost();
      if (frames == 0) break;
      BYTE* data = nullptr;
      DWORD flags = 0;
      if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return Lost();
      // Silence the engine did not write out, and sound of an unknown moment, count as zeros.
      if ((flags & (AUDCLNT_BUFFERFLAGS_SILENT | AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR)) != 0 ||
          data == nullptr) {
        samples.insert(samples.end(), static_cast<size_t>(frames) * layout_.channels, 0);
      } else {
        AppendAsPcm16(layout_, data, frames, samples);
      }
      if (FAILED(capture_->ReleaseBuffer(frames))) return Lost();
    }
    return true;
  }

 private:
  bool Fail(const char* what, HRESULT hr) {
    WarnPrint("loopback capture: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return false;
  }
  bool Lost() {
    failed_ = true;
    return false;
  }

  bool comInitialised_ = false;
  HANDLE mmcss_ = nullptr;
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  bool started_ = false;
  bool failed_ = false;
  SampleLayout layout_;
  AudioFormat format_;
};

}  // namespace

// The engine's set-up calls stay on this machine and return promptly, so `timeout` is not
// needed to bound them.
std::unique_ptr<AudioLoopbackStream> OpenAudioLoopback(std::chrono::milliseconds /*timeout*/) {
  auto stream = std::make_unique<WasapiLoopbackStream>();
  if (!stream->Open()) return nullptr;
  return stream;
}

}  // namespace kestrava::platform
