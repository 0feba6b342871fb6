// Pieces of the kbsim socket protocol shared by the daemon, its clients and `kbsim ctl`:
// one request line, answered by "ok [text]", "err [text]" or "data N" followed by N bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/keyboard.h"

namespace kestrava::emulator {

// Requests, one line each (a handle is "<interface> <collection> <generation>" as "open"
// returned it; reports travel as hex, report id first):
//   list                          data: the present interface paths, one per line
//   open <path>                   ok <interface> <collection> <generation> | err
//   set <handle> <hex>            ok | err
//   get <handle> <hex>            ok <hex> | err      (the hex sent is the buffer as given)
//   attr <generation>             ok <vid> <pid> <version>, 4 hex digits each
//   caps <handle>                 ok <usage> <usage page> <input> <output> <feature length>
//   string manufacturer|product|serial <generation>     ok <text> | err
//   watch                         data: present paths; then lines "arrival <path>" and
//                                 "removal <path>" as the keyboard changes, until either side
//                                 closes
//   plug | unplug | clearlog | quit | fail set|get <n> | latency <us> | version <hex> |
//   erase-ms <n> | profile <1..3> ok | err
//   state                         data: the JSON dump
//   log                           data: FormatLogLine of every logged report, one per line
// A handle dies with the plug it was opened in and with the connection it was opened on.

// Longest report a request may carry; longer ones are refused before they reach the device.
inline constexpr size_t kMaxSimReport = 64;

std::string HexFromBytes(const uint8_t* data, size_t length);
// Lowercase or uppercase digits, two per byte; false on anything else.
bool BytesFromHex(std::string_view hex, std::vector<uint8_t>& out);

// Words separated by single or repeated spaces.
std::vector<std::string> SplitWords(std::string_view line);

// Interface paths travel as UTF-8.
std::string Utf8FromWidePath(std::wstring_view path);
std::wstring WidePathFromUtf8(std::string_view path);

// "<microseconds> <set|get> <16 hex digits>", for accepted and failed reports alike: scripts
// read exactly three fields. Whether the device took a report is in the in-process log only.
std::string FormatLogLine(const ReportLogEntry& entry);

}  // namespace kestrava::emulator
