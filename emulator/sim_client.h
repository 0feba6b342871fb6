// The emulated keyboard as a HID transport over a connection to the kbsim daemon, for either
// kind of channel (a local socket, a named pipe): `Channel(endpoint, mayReconnect)` with
// `Request(line)` answering nullopt or a reply with `ok` and `text`. Each open handle has a
// connection of its own, which dies with the daemon that served it.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/sim_protocol.h"
#include "platform/hid_transport.h"

namespace kestrava::emulator {

// Holds the handle text the daemon gave at open and turns method calls into request lines on a
// channel of its own. A false or nullopt result covers both no answer and an "err" reply.
// GetFeature and SetFeature also pass the cause to NoteError, while the attribute, caps and string
// queries fail without a message.
template <typename Channel>
class SimClientConnection : public platform::HidConnection {
 public:
  SimClientConnection(std::unique_ptr<Channel> channel, std::string handle, uint32_t accessMode,
                      std::string socket)
      : channel_(std::move(channel)),
        handle_(std::move(handle)),
        accessMode_(accessMode),
        socket_(std::move(socket)) {}

  bool GetFeature(uint8_t* report, size_t length) override {
    // The access mode is checked on this side, because the open request carries just a path and
    // the daemon is not told it.
    if (!(accessMode_ & platform::kGenericRead) || !report || length == 0 ||
        length > kMaxSimReport) {
      NoteError("kbsim get: not opened for reading, or no report of a size it takes");
      return false;
    }
    const auto reply = channel_->Request("get " + handle_ + " " + HexFromBytes(report, length));
    std::vector<uint8_t> bytes;
    if (!reply || !reply->ok) {
      NoteError("kbsim get: " + Reason(reply));
      return false;
    }
    // The answer must fill the caller's buffer exactly: 18 hex digits for a report of 9 bytes. It
    // is decoded into a separate vector first, so a failure leaves the caller's buffer as it was.
    if (!BytesFromHex(reply->text, bytes) || bytes.size() != length) {
      NoteError("kbsim get: an answer of the wrong size");
      return false;
    }
    std::copy(bytes.begin(), bytes.end(), report);
    return true;
  }

  bool SetFeature(const uint8_t* report, size_t length) override {
    if (!(accessMode_ & platform::kGenericWrite) || !report || length == 0 ||
        length > kMaxSimReport) {
      NoteError("kbsim set: not opened for writing, or no report of a size it takes");
      return false;
    }
    const auto reply = channel_->Request("set " + handle_ + " " + HexFromBytes(report, length));
    if (reply && reply->ok) return true;
    NoteError("kbsim set: " + Reason(reply));
    return false;
  }

  bool GetAttributes(platform::HidAttributes& out) override {
    const auto reply = channel_->Request("attr " + Generation());
    if (!reply || !reply->ok) return false;
    const std::vector<std::string> w = SplitWords(reply->text);
    // Checked before out is touched, so w[2] exists and a failed call leaves out unchanged. "0001
    // 0002 0110" gives 1, 2 and 0x110.
    if (w.size() != 3) return false;
    out.vendorId = static_cast<uint16_t>(std::strtoul(w[0].c_str(), nullptr, 16));
    out.productId = static_cast<uint16_t>(std::strtoul(w[1].c_str(), nullptr, 16));
    out.versionNumber = static_cast<uint16_t>(std::strtoul(w[2].c_str(), nullptr, 16));
    return true;
  }

  bool GetCaps(platform::HidCaps& out) override {
    const auto reply = channel_->Request("caps " + handle_);
    if (!reply || !reply->ok) return false;
    const std::vector<std::string> w = SplitWords(reply->text);
    if (w.size() != 5) return false;
    // Decimal here, unlike the hex of "attr". The five words fill HidCaps by position, so their
    // order must stay that of the caps reply in AnswerSimRequest.
    auto n = [&w](int i) { return static_cast<uint16_t>(std::strtoul(w[i].c_str(), nullptr, 10)); };
    out = platform::HidCaps{n(0), n(1), n(2), n(3), n(4)};
    return true;
  }

  // The daemon answers "no such string" for the serial, which reaches the caller as nullopt.
  std::optional<std::wstring> SerialNumber() override { return String("serial"); }
  std::optional<std::wstring> Manufacturer() override { return String("manufacturer"); }
  std::optional<std::wstring> Product() override { return String("product"); }

  // No request carries input or output reports, so both return 0 at once and leave the buffer
  // alone.
  long ReadInput(uint8_t*, size_t, int) override { return 0; }
  long WriteOutput(const uint8_t*, size_t, int) override { return 0; }

  // Every kbsim has the same paths; the endpoint tells the daemons apart.
  std::wstring DeviceIdentity() const override { return L"kbsim " + WidePathFromUtf8(socket_); }

 private:
  // For failed requests only: the text of an ok reply is a result, not a reason. It is a template
  // because the reply type belongs to the channel.
  template <class Reply>
  std::string Reason(const Reply& reply) const {
    if (!reply) return "no answer from " + socket_ + " (kbsim ended?)";
    return reply->text;
  }

  // The last word of the handle, since "attr" and "string" take the generation alone: "1 0 3"
  // gives "3".
  std::string Generation() const { return handle_.substr(handle_.rfind(' ') + 1); }

  std::optional<std::wstring> String(const char* kind) {
    const auto reply = channel_->Request(std::string("string ") + kind + " " + Generation());
    if (!reply || !reply->ok) return std::nullopt;
    return WidePathFromUtf8(reply->text);
  }

  std::unique_ptr<Channel> channel_;
  std::string handle_;  // "<interface> <collection> <generation>"
  uint32_t accessMode_;
  std::string socket_;
};

// Lists interfaces over one lasting channel that may reconnect, so a later Enumerate can reach a
// daemon started in the meantime. Open does not use that channel but makes a new one for the
// connection it returns.
template <typename Channel>
class SimClientTransport : public platform::HidTransport {
 public:
  explicit SimClientTransport(std::string socketPath)
      : socketPath_(std::move(socketPath)), channel_(socketPath_, true) {}

  std::vector<platform::HidInterface> Enumerate() override {
    std::vector<platform::HidInterface> list;
    const auto reply = channel_.Request("list");
    if (!reply || !reply->ok) return list;
    size_t start = 0;
    while (start < reply->text.size()) {
      // A last line without a newline still counts, and empty lines are skipped. For "p1\np2\n"
      // the newlines sit at 2 and 5, so start goes 0, 3, 6 and the loop ends.
      size_t nl = reply->text.find('\n', start);
      if (nl == std::string::npos) nl = reply->text.size();
      if (nl > start) {
        list.push_back(platform::HidInterface{
            WidePathFromUtf8(std::string_view(reply->text).substr(start, nl - start)), 1});
      }
      start = nl + 1;
    }
    return list;
  }

  std::unique_ptr<platform::HidConnection> Open(const std::wstring& path,
                                                uint32_t accessMode) override {
    const std::string p = Utf8FromWidePath(path);
    // A line break inside the path would end the request early and send the rest as a second one.
    if (p.empty() || p.find_first_of("\r\n") != std::string::npos) return nullptr;
    auto channel = std::make_unique<Channel>(socketPath_, false);
    const auto reply = channel->Request("open " + p);
    if (!reply || !reply->ok || SplitWords(reply->text).size() != 3) {
      // Every path of the system is offered to kbsim too: only a path of its own says why.
      if (!reply || reply->text != "no such interface") {
        platform::SetLastOpenError("kbsim open: " +
                                   (reply ? reply->text : "no answer from " + socketPath_));
      }
      return nullptr;
    }
    return std::make_unique<SimClientConnection<Channel>>(std::move(channel), reply->text,
                                                          accessMode, socketPath_);
  }

 private:
  // Declared before channel_, which is constructed from it once the argument has been moved in.
  std::string socketPath_;
  Channel channel_;
};

}  // namespace kestrava::emulator
