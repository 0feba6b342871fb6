/*
 * Parses the command-line subcommands, carries them out on the shared model and packs requests and
 * answers into single lines of text. Run hands the words to Parse, which yields either a Parsed or
 * a finished answer (help or a usage error), and then to the function of the subcommand. The
 * functions that reach the keyboard set model properties, wait in WaitForDriver, and mostly read
 * the properties back to see what the keyboard took. Check uses the same Parse but carries nothing
 * out. The wait goes through a thread-local pointer that Run sets first and clears on its way out.
 */
#include "ui/script_command.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <variant>

#include "core/shape_notifier.h"
#include "device/keyboard_protocol.h"
#include "macro/macro_transfer.h"
#include "ui/macro_group_exchange.h"

namespace kestrava::ui {

namespace {

constexpr const char* kProgram = "kestrava";
constexpr int kFirmwareMinorBits = 8;
constexpr int kFirmwareMinorMask = 0xFF;
// The firmware value that stands for "not known": FirmwareText words it as "Earlier version" and
// the JSON status gives null for the number.
constexpr int kUnknownFirmware = -1;
constexpr size_t kClosestShown = 3;
constexpr const char* kRequestTag = "script";
// Escape writes a tab inside a field as a backslash and a "t", so a raw tab in an encoded line can
// only be a field boundary.
constexpr char kSeparator = '\t';

// HelpText puts line breaks after the synopsis and the purpose but none after the options, so
// options must be empty or end with its own line break; otherwise the --help line would run on
// behind it.
struct Help {
  const char* name;
  const char* synopsis;
  const char* purpose;
  const char* options;
};

// What each subcommand's --help says; the first line of each purpose goes into kestrava --help.
constexpr Help kHelp[] = {
    {"status", "status [--json] [--all-profiles]",
     "Show whether the keyboard is connected, its firmware version, its active profile, and\n"
     "the keys that hold its macro and single-key slots.",
     "      --json          one JSON object (fields in the README), for scripts\n"
     "      --all-profiles  read every profile's slots: each is made active in turn, as the\n"
     "                      window's profile selector does, and the active one again at the end;\n"
     "                      without it only the active profile's slots are read\n"},
    {"profile", "profile N",
     "Make profile N (1 to 3) the keyboard's active profile, as the window's profile selector\n"
     "does.",
     ""},
    {"lighting",
     "lighting [--profile N] --mode NAME|INDEX [--speed S] [--brightness B] [--color C]",
     "Choose a lighting mode of a profile (the active one unless --profile is given) and, with\n"
     "the options, its speed, brightness and colour, as the profile's page does.",
     "      --profile N     the profile, 1 to 3\n"
     "      --mode M        the mode's name as the window shows it in English (any letter\n"
     "                      case), or its number in the list, from 1\n"
     "      --speed S       within the range of the page's speed slider\n"
     "      --brightness B  within the range of the page's brightness slider\n"
     "      --color C       a colour's name or number, from 1 (profiles 2 and 3)\n"},
    {"assign", "assign KEY --macro GROUP | --key KEY | --media NAME | --combo NAME",
     "Assign to a key of the active profile a recorded macro, another key, a media key or a key\n"
     "combination, and write it into the keyboard's slots, as the macro editor does.",
     "      --macro GROUP   a macro group's name, or its number in the list, from 1\n"
     "      --key KEY       the key it becomes\n"
     "      --media NAME    an entry of the media-key list (config.xml), by name or number\n"
     "      --combo NAME    an entry of the key-combination list (config.xml), by name or\n"
     "                      number\n"
     "Keys are named as the keyboard picture names them (\"Escape\", \"Left Shift\"), in any\n"
     "letter case.\n"},
    {"unassign", "unassign KEY", "Remove a key's assignment from the active profile's slots.", ""},
    {"macros", "macros list | export FILE [GROUP]... | import FILE",
     "List the macro groups, export them (all, or the groups named) to a file, or import the\n"
     "groups of such a file, with the macro editor's rules: a name already taken is renamed.",
     ""},
    {"reset", "reset --yes",
     "Reset the keyboard to its factory settings: every profile's lighting and every\n"
     "assignment. Without --yes nothing is done.",
     "      --yes           confirm the reset\n"},
};

// An exact match, letter case included. The pointer goes into the constant table and stays valid;
// null makes Parse report an unknown command.
const Help* HelpOf(const std::string& name) {
  for (const Help& help : kHelp) {
    if (name == help.name) return &help;
  }
  return nullptr;
}

std::string HelpText(const Help& help) {
  std::string text =
      std::string("Usage: ") + kProgram + " " + help.synopsis + "\n" + help.purpose + "\n\n";
  text += help.options;
  text += "  -h, --help          display this help and exit\n";
  text +=
      "\nExit status: 0 done, 1 failed (no keyboard, refused by the keyboard), 2 command line\n"
      "not understood.\n";
  return text;
}

// With an empty subcommand the hint names the program's own --help, as for an unknown command;
// with "lighting" it reads "Try 'kestrava lighting --help'".
ScriptResult Usage(const std::string& problem, const std::string& subcommand) {
  ScriptResult result;
  result.status = kScriptUsage;
  const std::string help =
      subcommand.empty() ? std::string(kProgram) : kProgram + (" " + subcommand);
  result.err = std::string(kProgram) + ": " + problem + "\nTry '" + help +
               " --help' for more information.\n";
  return result;
}

// For a command that was understood but could not be carried out. The text goes to err and out
// stays empty, so a script reading the output gets nothing half done.
ScriptResult Failed(const std::string& problem) {
  ScriptResult result;
  result.status = kScriptFailed;
  result.err = std::string(kProgram) + ": " + problem + "\n";
  return result;
}

std::string Utf8(const QString& text) { return text.toStdString(); }
std::string Utf8(const std::wstring& text) { return Utf8(QString::fromStdWString(text)); }

// Names compared without letter case or blanks: "left shift" is "Left Shift".
QString Folded(const QString& text) {
  // Case folding rather than lowering makes this fit for comparing only, not for display. Just the
  // plain space is removed; a tab stays and keeps two names apart.
  QString folded = text.toCaseFolded();
  folded.remove(u' ');
  return folded;
}

// Edit distance, where inserting, removing or replacing a letter costs 1. One row of the usual
// table is enough: row[j] holds the value of the previous letter of a until it is overwritten.
// "esc" against "escape" gives 3.
int Distance(const QString& a, const QString& b) {
  std::vector<int> row(static_cast<size_t>(b.size()) + 1);
  // From no letters of a, the first j letters of b take j insertions. An empty a skips the loop
  // below and so gives the length of b.
  for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int above = row[static_cast<size_t>(j)];
      row[static_cast<size_t>(j)] = std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1,
                                              diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Kept from before the overwrite: the next column needs the previous row's value at this one
      // as the cost of keeping or replacing a letter.
      diagonal = above;
    }
  }
  return row.back();
}

// "closest: A, B, C" from the names nearest to what was typed.
std::string Closest(const QString& typed, const QStringList& names) {
  // Names that begin with what was typed come first, then those that hold it, then the rest;
  // each by how many letters would have to change.
  constexpr int kPrefixRank = 0;
  // The ranks lie 65536 apart, so a distance below that cannot lift a name into another group.
  constexpr int kInsideRank = 1 << 16;
  constexpr int kOtherRank = 2 << 16;
  const QString folded = Folded(typed);
  std::vector<std::pair<int, QString>> ranked;
  for (const QString& name : names) {
    const QString candidate = Folded(name);
    // For "shift", "Left Shift" holds it but does not begin with it, and four letters are missing:
    // 65536 + 4. An empty word begins every name, so then the shortest names come first.
    const int rank = candidate.startsWith(folded) ? kPrefixRank
                     : candidate.contains(folded) ? kInsideRank
                                                  : kOtherRank;
    ranked.emplace_back(rank + Distance(folded, candidate), name);
  }
  // Stable, so names of equal rank stay in the order of the list.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (size_t i = 0; i < ranked.size() && i < kClosestShown; ++i) {
    text += (i ? ", " : "") + Utf8(ranked[i].second);
  }
  return text.empty() ? std::string() : "; closest: " + text;
}

std::optional<int> Number(const std::string& text) {
  // Nine digits are the most that fit an int in every case (999999999), so the loop needs no
  // overflow check. Signs and blanks are refused as well; "007" gives 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A name of the list, or its number from 1; the index from 0.
struct Choice {
  // Empty exactly when problem holds the message to show; callers test this field and then use
  // only the other.
  std::optional<int> index;
  std::string problem;
};

// what names the list's entries ("mode"), where the list ("of profile 2"), both for messages.
Choice Choose(const std::string& typed, const QStringList& names, const std::string& what,
              const std::string& where = {}) {
  const std::string in = where.empty() ? std::string() : " " + where;
  const QString text = QString::fromStdString(typed);
  // Names go before numbers: an entry that is itself called "2" is chosen by that word even if it
  // stands elsewhere in the list. Of entries with equal folded names the first wins.
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (Folded(names[i]) == Folded(text)) return {static_cast<int>(i), {}};
  }
  if (names.isEmpty()) return {std::nullopt, "there is no " + what + in + " to choose"};
  if (std::optional<int> number = Number(typed)) {
    // In a list of five, "5" gives index 4, while "0" and "6" are out of range. A number of ten
    // digits is none to Number and ends in the "unknown" message below.
    if (*number >= 1 && *number <= names.size()) return {*number - 1, {}};
    return {std::nullopt, what + " " + typed + in + " is out of range: valid are 1 to " +
                              std::to_string(names.size())};
  }
  return {std::nullopt, "unknown " + what + " \"" + typed + "\"" + in + Closest(text, names)};
}

QStringList KeyNames(const ScriptSkin& skin) {
  QStringList names;
  for (const auto& [id, key] : skin.Keys()) names << QString::fromStdWString(key.name);
  return names;
}

// The picture's key of that name.
std::optional<kit::CoordButtonInfo> FindKey(const ScriptSkin& skin, const std::string& typed,
                                            std::string* problem) {
  const QString text = Folded(QString::fromStdString(typed));
  // The walk follows the order of Keys(), so of two keys with the same folded name the first is
  // found. The problem text is written only when none matches.
  for (const auto& [id, key] : skin.Keys()) {
    if (Folded(QString::fromStdWString(key.name)) == text) return key;
  }
  *problem =
      "unknown key \"" + typed + "\"" + Closest(QString::fromStdString(typed), KeyNames(skin));
  return std::nullopt;
}

// A code the picture does not have is shown by its low byte in hex: 300 is 0x12C and gives "0x2C".
// That is four characters and the terminator, which the buffer holds.
std::string KeyName(const ScriptSkin& skin, int code) {
  auto it = skin.Keys().find(code);
  if (it != skin.Keys().end()) return Utf8(it->second.name);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code & 0xFF);
  return text;
}

// Options of one subcommand: "--name value" and "--name=value", plain operands kept in order.
struct Options {
  // Keyed by the option's name with its dashes, e.g. "--mode". ParseOptions refuses a second value
  // for a name, so nothing is overwritten.
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  std::vector<std::string> operands;
  bool help = false;
  std::string problem;

  bool Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  // Null when the option was not given, which differs from an empty value such as "--mode=". The
  // pointer goes into values and is good only as long as this object lives unchanged.
  const std::string* Value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

Options ParseOptions(const std::vector<std::string>& args,
                     const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags) {
  Options options;
  bool operandsOnly = false;
  // Starts at 1 because args[0] is the subcommand. An empty args gives no round at all.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty word are operands too. After "--" every word is one, so a file or
    // group whose name begins with a dash can still be given.
    if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
      options.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    const size_t equals = arg.find('=');
    // Without "=" the position is npos and substr takes the whole word, so both spellings give the
    // same name.
    const std::string name = arg.substr(0, equals);
    if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
      if (options.values.count(name)) {
        options.problem = "option '" + name + "' given twice";
      } else if (equals != std::string::npos) {
        options.values[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next word is taken as the value whatever it looks like, and the increment keeps the
        // loop from reading it again. Lighting relies on this when it passes values on as separate
        // words.
        options.values[name] = args[++i];
      } else {
        options.problem = "option '" + name + "' requires an argument";
      }
    } else if (equals == std::string::npos &&
               std::find(flags.begin(), flags.end(), name) != flags.end()) {
      // Only flags without "=" get here: "--json=1" falls to the branch below and is reported as
      // unrecognized.
      options.flags.push_back(name);
    } else {
      options.problem = "unrecognized option '" + arg + "'";
    }
    // The first problem ends the parsing, so later words are not looked at; a help flag met before
    // it stays set.
    if (!options.problem.empty()) return options;
  }
  return options;
}

// The parsed form of each command, checked against the skin; names that depend on the model
// (groups, the media-key and combination lists) are looked up when it is carried out.
struct Parsed {
  std::string subcommand;
  Options options;
  int profile = -1;  // 0 to 2; -1: the active one
  // Counted from 0. Stays -1 for lighting without --profile, where the mode can be looked up only
  // after the active profile is known.
  int mode = -1;
  // Empty when the option was not given; Lighting then leaves the mode's stored setting as it is.
  // The same holds for the next two.
  std::optional<int> speed;
  std::optional<int> brightness;
  std::optional<int> color;
  kit::CoordButtonInfo key;
  // Filled only for assign with --key; Assign recognises that kind by it.
  std::optional<kit::CoordButtonInfo> targetKey;
};

// Takes the user's number from 1 and gives the index from 0: "3" gives 2, while "0", "4" and "two"
// fill the problem text.
std::optional<int> ParseProfile(const std::string& text, std::string* problem) {
  std::optional<int> number = Number(text);
  if (!number || *number < 1 || *number > ProfileModel::kProfileCount) {
    *problem = "profile \"" + text + "\" is out of range: valid are 1 to 3";
    return std::nullopt;
  }
  return *number - 1;
}

// Both ends of the range are valid. An empty range means that the profile's page has no such
// setting, and that is reported before anything about the number.
std::optional<int> ParseLevel(const std::string& text,
                              const std::optional<ScriptSkin::Range>& range,
                              const std::string& what, std::string* problem) {
  std::optional<int> number = Number(text);
  if (!range) {
    *problem = "this profile's page has no " + what + " setting";
    return std::nullopt;
  }
  if (!number || *number < range->minimum || *number > range->maximum) {
    *problem = what + " \"" + text + "\" is out of range: valid are " +
               std::to_string(range->minimum) + " to " + std::to_string(range->maximum);
    return std::nullopt;
  }
  return number;
}

// Which settings a mode shows on its page: the music mode (the last) none, the still looks only
// brightness. The same rows the window shows.
struct ModeRows {
  bool speed;
  bool brightness;
};
// Both arguments count from 0, and profile must be a valid index, since it goes into two arrays
// unchecked. Callers look the mode up in the profile's list first.
ModeRows RowsOf(int profile, int mode) {
  constexpr std::pair<int, int> kBrightnessOnly[ProfileModel::kProfileCount] = {
      {1, 1}, {9, 11}, {17, 23}};
  // Tested before the ranges, so the last mode has no settings even if a range should ever reach
  // it.
  if (mode == ProfileModel::kModeCounts[profile] - 1) return {false, false};
  // Both ends belong to the range. For the second profile, indexes 9 to 11 show brightness alone;
  // on the command line these are modes 10 to 12.
  const auto [first, last] = kBrightnessOnly[profile];
  if (mode >= first && mode <= last) return {false, true};
  return {true, true};
}

// Reads only the words and the skin and changes nothing, so it can run before there is a keyboard.
// A ScriptResult in the answer means that the command ends there, with its help or a usage error;
// a Parsed means it may be carried out.
std::variant<Parsed, ScriptResult> Parse(const std::vector<std::string>& args,
                                         const ScriptSkin& skin) {
  Parsed parsed;
  // No words at all give an empty name, which is in no table and so ends as an unknown command.
  parsed.subcommand = args.empty() ? std::string() : args[0];
  const Help* help = HelpOf(parsed.subcommand);
  if (!help) {
    QStringList names;
    for (const Help& h : kHelp) names << QString::fromUtf8(h.name);
    return Usage("unknown command '" + parsed.subcommand + "'" +
                     Closest(QString::fromStdString(parsed.subcommand), names),
                 "");
  }
  const std::string& sub = parsed.subcommand;
  std::vector<std::string> withValue;
  std::vector<std::string> flags;
  // A subcommand that sets neither list, such as profile or macros, has every option but the help
  // ones refused.
  if (sub == "status") flags = {"--json", "--all-profiles"};
  if (sub == "lighting") withValue = {"--profile", "--mode", "--speed", "--brightness", "--color"};
  if (sub == "assign") withValue = {"--macro", "--key", "--media", "--combo"};
  if (sub == "reset") flags = {"--yes"};
  parsed.options = ParseOptions(args, withValue, flags);
  Options& o = parsed.options;
  // Looked at before the problem: "status --help --bad" prints the help, whereas "status --bad
  // --help" stops at the bad word before the help flag is read.
  if (o.help) {
    ScriptResult result;
    result.out = HelpText(*help);
    return result;
  }
  if (!o.problem.empty()) return Usage(o.problem, sub);
  std::string problem;
  // Fills the problem text and gives false when the number of operands lies outside least to most.
  // The one it names as extra is the first beyond the limit.
  auto operands = [&](size_t least, size_t most) {
    if (o.operands.size() < least) {
      problem = "missing operand";
    } else if (o.operands.size() > most) {
      problem = "extra operand '" + o.operands[most] + "'";
    }
    return problem.empty();
  };

  if (sub == "status" || sub == "unassign" || sub == "assign" || sub == "profile" ||
      sub == "reset" || sub == "lighting") {
    // The macros command is not counted here, because how many operands it takes depends on its
    // action; its own branch below checks them.
    const size_t count = (sub == "unassign" || sub == "assign" || sub == "profile") ? 1 : 0;
    if (!operands(count, count)) return Usage(problem, sub);
  }
  if (sub == "profile") {
    std::optional<int> profile = ParseProfile(o.operands[0], &problem);
    if (!profile) return Usage(problem, sub);
    parsed.profile = *profile;
  } else if (sub == "reset") {
    // This is the only place that asks for the confirmation: Reset itself does not, so it must be
    // reached through Parse.
    if (!o.Has("--yes")) {
      return Usage(
          "reset erases every profile's lighting and every key assignment on the "
          "keyboard; add --yes to do it",
          sub);
    }
  } else if (sub == "lighting") {
    if (const std::string* text = o.Value("--profile")) {
      std::optional<int> profile = ParseProfile(*text, &problem);
      if (!profile) return Usage(problem, sub);
      parsed.profile = *profile;
    }
    const std::string* mode = o.Value("--mode");
    if (!mode) return Usage("--mode is required", sub);
    // Names are checked against the profile's list once the profile is known; without
    // --profile that is the active one, so the check waits until then.
    if (parsed.profile >= 0) {
      const ScriptSkin::Profile& page = skin.ProfileAt(parsed.profile);
      Choice choice =
          Choose(*mode, page.modes, "mode", "of profile " + std::to_string(parsed.profile + 1));
      if (!choice.index) return Usage(choice.problem, sub);
      parsed.mode = *choice.index;
      // A setting the mode does not show is refused, not dropped in silence. The second mode of
      // profile 1 (index 1) shows no speed, so --speed with it is a usage error.
      const ModeRows rows = RowsOf(parsed.profile, parsed.mode);
      const std::string modeName = Utf8(page.modes[parsed.mode]);
      if (const std::string* text = o.Value("--speed")) {
        if (!rows.speed) return Usage("mode \"" + modeName + "\" has no speed setting", sub);
        parsed.speed = ParseLevel(*text, page.speed, "speed", &problem);
        if (!parsed.speed) return Usage(problem, sub);
      }
      if (const std::string* text = o.Value("--brightness")) {
        if (!rows.brightness)
          return Usage("mode \"" + modeName + "\" has no brightness setting", sub);
        parsed.brightness = ParseLevel(*text, page.brightness, "brightness", &problem);
        if (!parsed.brightness) return Usage(problem, sub);
      }
      if (const std::string* text = o.Value("--color")) {
        if (page.colors.isEmpty()) {
          return Usage("profile " + std::to_string(parsed.profile + 1) + " has no colours", sub);
        }
        // Needs the list not to be empty, which was just checked. The result counts from 0, so
        // "--color 1" is stored as 0.
        Choice color = Choose(*text, page.colors, "colour");
        if (!color.index) return Usage(color.problem, sub);
        parsed.color = color.index;
      }
    }
  } else if (sub == "assign" || sub == "unassign") {
    std::optional<kit::CoordButtonInfo> key = FindKey(skin, o.operands[0], &problem);
    if (!key) return Usage(problem, sub);
    parsed.key = *key;
    if (sub == "assign") {
      // Assign accepts just these four options with a value, and each can be there once, so the
      // size is the number of kinds given. None and two are both refused.
      const int kinds = static_cast<int>(o.values.size());
      if (kinds != 1) return Usage("give one of --macro, --key, --media or --combo", sub);
      if (const std::string* target = o.Value("--key")) {
        parsed.targetKey = FindKey(skin, *target, &problem);
        if (!parsed.targetKey) return Usage(problem, sub);
      }
    }
  } else if (sub == "macros") {
    if (o.operands.empty()) return Usage("missing operand: list, export or import", sub);
    const std::string& what = o.operands[0];
    if (what == "list") {
      if (o.operands.size() > 1) return Usage("extra operand '" + o.operands[1] + "'", sub);
    } else if (what == "export") {
      // Words after the file are group names, so export has no upper limit. Whether the groups
      // exist is found out in Macros, which has the model.
      if (o.operands.size() < 2) return Usage("missing file operand", sub);
    } else if (what == "import") {
      if (o.operands.size() < 2) return Usage("missing file operand", sub);
      if (o.operands.size() > 2) return Usage("extra operand '" + o.operands[2] + "'", sub);
    } else {
      return Usage("unknown macros action '" + what + "': list, export or import", sub);
    }
  }
  return parsed;
}

// ---- Carrying out -----------------------------------------------------------------------------

// The settle function of the command being carried out on this thread: the helpers below all
// wait through it, and Run sets it for the command's duration.
thread_local const std::function<bool(std::chrono::milliseconds)>* tSettle = nullptr;

// With no settle function, or an empty one, it waits for the notifier alone. Callers return a
// failure on false and read the properties back only after true, since before that they may still
// show the old state.
bool WaitForDriver() {
  if (tSettle && *tSettle) return (*tSettle)(ScriptCommand::kDriverLimit);
  return ShapeNotifier::Instance().WaitIdleFor(ScriptCommand::kDriverLimit);
}

// A copy, so that the slots of one profile stay as they were read while the same property is
// filled for the next.
std::vector<int> Values(const ShapeType<int>& property) {
  std::vector<int> values;
  for (int i = 0; i < property.Count(); ++i) values.push_back(property.Get(i));
  return values;
}

// The minor number is the low 8 bits and the major number all above them: 259 is 0x0103 and gives
// "v1.3". The unknown value must be caught first, as it is negative and has no such parts.
std::string FirmwareText(int version) {
  if (version == kUnknownFirmware) return "Earlier version";
  return "v" + std::to_string(version >> kFirmwareMinorBits) + "." +
         std::to_string(version & kFirmwareMinorMask);
}

std::string Json(const std::string& text) {
  std::string quoted = "\"";
  // Unsigned, since a plain char can be negative for the bytes of a UTF-8 letter and would then
  // pass for a control character below. Such bytes go into the string as they are.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          quoted += escape;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

struct ProfileSlots {
  // Tells a profile that was not read from one whose slots are all free: the first is reported as
  // null or "not read", the second as an empty list or "none".
  bool read = false;
  std::vector<int> macro;
  std::vector<int> single;
};

// A 0 in the table is a free slot. Slots are numbered from 1 with the free ones counted, so {0,
// 41, 0} gives "2" and the name of key 41.
std::string SlotsText(const ScriptSkin& skin, const std::vector<int>& table) {
  std::string text;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(i + 1) + " " + KeyName(skin, table[i]);
  }
  return text.empty() ? "none" : text;
}

std::string SlotsJson(const ScriptSkin& skin, const std::vector<int>& table) {
  std::string text = "[";
  bool first = true;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == 0) continue;
    text += std::string(first ? "" : ",") + "{\"slot\":" + std::to_string(i + 1) +
            ",\"key\":" + Json(KeyName(skin, table[i])) + ",\"code\":" + std::to_string(table[i]) +
            "}";
    // The comma depends on what was written, not on i: free slots are skipped, so the first entry
    // may come from any slot.
    first = false;
  }
  return text + "]";
}

int Used(const std::vector<int>& table) {
  return static_cast<int>(std::count_if(table.begin(), table.end(), [](int k) { return k != 0; }));
}

ScriptResult Status(const Parsed& parsed, const ScriptSkin& skin, ProfileModel& model,
                    bool inWindow) {
  const bool json = parsed.options.Has("--json");
  // Being without a keyboard is an answer here and not a failure; the output then says so and
  // leaves the rest null or out.
  const bool connected = model.hidInserted.Get(0);
  std::array<ProfileSlots, ProfileModel::kProfileCount> profiles;
  int active = -1;
  if (connected && inWindow) {
    // The keyboard's own profile key changes its profile without a word: asked first, as the
    // window asks when the user turns to it. A connection made for this command has just asked.
    model.modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
    if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  }
  if (connected) {
    active = model.modeGpSel.Get(0);
    // From here on active is either a valid index or -1, which the output shows as "unknown" or
    // null and which also rules out reading the other profiles.
    if (active < 0 || active >= ProfileModel::kProfileCount) active = -1;
    if (active >= 0) {
      // The model's two tables hold the slots of one profile at a time, the active one, so they
      // are copied before another profile is selected.
      profiles[static_cast<size_t>(active)] = {true, Values(model.recordedKeys),
                                               Values(model.singleKeys)};
    }
    if (active >= 0 && parsed.options.Has("--all-profiles")) {
      for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
        if (p == active) continue;
        model.modeGpSel.Set(p, kProfileChosen, kNotifySelf, kForce);
        if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
        // A profile the keyboard did not take stays unread; otherwise the slots of another one
        // would be shown under its number.
        if (model.modeGpSel.Get(0) == p) {
          profiles[static_cast<size_t>(p)] = {true, Values(model.recordedKeys),
                                              Values(model.singleKeys)};
        }
      }
      // The loop leaves the keyboard on the last profile it selected, so the one that was active
      // is chosen again, and its slot tables are read with it.
      model.modeGpSel.Set(active, kProfileChosen, kNotifySelf, kForce);
      if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
    }
  }
  const int firmware = model.keyboardVersion.Get(0);
  ScriptResult result;
  if (json) {
    std::string text = "{\"connected\":" + std::string(connected ? "true" : "false");
    text += ",\"firmware\":" + (connected ? Json(FirmwareText(firmware)) : std::string("null"));
    text += ",\"firmwareVersion\":" + (connected && firmware != kUnknownFirmware
                                           ? std::to_string(firmware)
                                           : std::string("null"));
    text +=
        ",\"activeProfile\":" + (active >= 0 ? std::to_string(active + 1) : std::string("null"));
    text += ",\"profiles\":[";
    // Without a connection the loop does not run, and the JSON has an empty "profiles" list.
    for (int p = 0; connected && p < ProfileModel::kProfileCount; ++p) {
      const ProfileSlots& table = profiles[static_cast<size_t>(p)];
      text += std::string(p ? "," : "") + "{\"profile\":" + std::to_string(p + 1) +
              ",\"read\":" + (table.read ? "true" : "false");
      text +=
          ",\"macroSlots\":" + (table.read ? SlotsJson(skin, table.macro) : std::string("null"));
      text += ",\"singleKeySlots\":" +
              (table.read ? SlotsJson(skin, table.single) : std::string("null"));
      text += "}";
    }
    result.out = text + "]}\n";
    return result;
  }
  std::string text = std::string("Keyboard: ") + (connected ? "connected" : "not connected") + "\n";
  if (connected) {
    text += "Firmware: " + FirmwareText(firmware) + "\n";
    text +=
        "Active profile: " + (active >= 0 ? std::to_string(active + 1) : std::string("unknown")) +
        "\n";
    for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
      const ProfileSlots& table = profiles[static_cast<size_t>(p)];
      text += "Profile " + std::to_string(p + 1) + ":";
      if (!table.read) {
        text += " slots not read (--all-profiles reads them)\n";
        continue;
      }
      text += "\n  Macro slots (" + std::to_string(Used(table.macro)) + " of " +
              std::to_string(table.macro.size()) + " used): " + SlotsText(skin, table.macro) + "\n";
      text += "  Single-key slots (" + std::to_string(Used(table.single)) + " of " +
              std::to_string(table.single.size()) + " used): " + SlotsText(skin, table.single) +
              "\n";
    }
  }
  result.out = text;
  return result;
}

ScriptResult SelectProfile(const Parsed& parsed, ProfileModel& model) {
  // As the profile selector: the driver service makes it active and reads its slot tables.
  model.modeGpSel.Set(parsed.profile, kProfileChosen, kNotifySelf, kForce);
  if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  // After the wait the property tells which profile is really active; a different value means that
  // the choice was not taken.
  if (model.modeGpSel.Get(0) != parsed.profile) {
    return Failed("the keyboard did not take profile " + std::to_string(parsed.profile + 1));
  }
  ScriptResult result;
  result.out = "Active profile: " + std::to_string(parsed.profile + 1) + "\n";
  return result;
}

// Takes its own copy of parsed, because a second parse may replace it below.
ScriptResult Lighting(Parsed parsed, const ScriptSkin& skin, ProfileModel& model, bool inWindow) {
  if (parsed.profile < 0) {
    // Checked again now that the active profile is known.
    const int active = model.modeGpSel.Get(0);
    if (active < 0 || active >= ProfileModel::kProfileCount)
      return Failed("the keyboard's active profile is not known");
    // The command is put together again with the active profile named, so that Parse makes the
    // checks it had to leave out. With profile 2 active, "lighting --mode 3" becomes "lighting
    // --profile 2 --mode 3".
    std::vector<std::string> args = {"lighting", "--profile", std::to_string(active + 1)};
    for (const auto& [name, value] : parsed.options.values) {
      if (name == "--profile") continue;
      args.push_back(name);
      args.push_back(value);
    }
    std::variant<Parsed, ScriptResult> again = Parse(args, skin);
    // A mode, speed or colour that does not fit the active profile comes out here, as the same
    // usage error that naming the profile would have given.
    if (auto* result = std::get_if<ScriptResult>(&again)) return *result;
    parsed = std::get<Parsed>(again);
  }
  ProfileModel::ProfileGroup& group = *model.Profile(parsed.profile);
  // The window shows the profile's page, as choosing its tab does.
  if (inWindow) model.profileSel.Set(parsed.profile, kNoParam, kNotifySelf, kIfChanged);
  // Choosing the mode sends it with its settings; forced, since the keyboard's own key or
  // another program may have changed what it shows.
  group.modeSel.Set(parsed.mode, kModeChosen, kNotifySelf, kForce);
  // With none of the three options the mode goes out with the settings stored for it, and this
  // step is left out.
  if (parsed.speed || parsed.brightness || parsed.color) {
    // Then as a slider moved: the mode again, with the new settings.
    group.modeDatArr.Modify([&](ProfileModel::ModeDat* modes, int count) {
      // The mode was checked against the skin's list, not against this array, so a shorter array
      // is left untouched.
      if (parsed.mode >= count) return;
      ProfileModel::ModeDat& dat = modes[parsed.mode];
      if (parsed.speed) dat.speed = *parsed.speed;
      if (parsed.brightness) dat.brightness = *parsed.brightness;
      if (parsed.color) dat.colorIndex = *parsed.color;
    });
    // All settings given are written in one change and announced once, so the peers get them
    // together and not one by one.
    group.modeDatArr.Notify(kNoParam, kIfChanged, kScopeAll);
  }
  if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  // The keyboard may be unplugged during the wait, and the model would still hold the settings
  // meant for it.
  if (!model.hidInserted.Get(0)) return Failed("the keyboard went away");
  // The report is made from what the model holds after the wait, so it also shows settings that
  // were not given on the command line.
  const ProfileModel::ModeDat dat = group.modeDatArr.Get(parsed.mode);
  const ScriptSkin::Profile& page = skin.ProfileAt(parsed.profile);
  ScriptResult result;
  result.out = "Profile " + std::to_string(parsed.profile + 1) + ": mode " +
               std::to_string(parsed.mode + 1) + " " + Utf8(page.modes.value(parsed.mode)) +
               ", speed " + std::to_string(dat.speed) + ", brightness " +
               std::to_string(dat.brightness);
  // QStringList::value gives an empty string for an index outside the list, so a stored colour
  // that the skin does not know leaves the name blank.
  if (!page.colors.isEmpty()) result.out += ", colour " + Utf8(page.colors.value(dat.colorIndex));
  result.out += "\n";
  return result;
}

// The groups lie together in the property's first element; a property without elements gives an
// empty list. The order is kept, so an index into these names is also the group's index in the
// model.
QStringList GroupNames(const ProfileModel& model) {
  QStringList names;
  auto groups = model.recordGroup.Load();
  if (!groups->empty()) {
    for (const RecordGroup& group : (*groups)[0]) names << QString::fromStdWString(group.name);
  }
  return names;
}

// The key and the editor's parameters that a transfer reads, given back once the command is
// done: a macro editor open in the window meanwhile closes on its own key and settings, and the
// saved editor settings stay the user's.
class TransferInputsKept {
 public:
  // Must be made before the command's first change, since it remembers what the model holds at
  // this moment.
  explicit TransferInputsKept(ProfileModel& model)
      : model_(model), key_(model.selKeys.Get(0)), params_(model.recordParams.Get(0)) {}
  // Runs on every return after the object was made, failures included. By then WaitForDriver has
  // returned, so the inputs are not put back while a transfer is still being waited for.
  ~TransferInputsKept() {
    model_.selKeys.Set(key_, kNoParam, kNotifySelf, kIfChanged);
    // Unassign changes just the key; equal parameters need no write and no notice.
    if (model_.recordParams.Get(0) == params_) return;
    model_.recordParams.Modify([&](RecordParam* values, int count) {
      if (count > 0) values[0] = params_;
    });
    model_.recordParams.NotifyOthers(kNoParam, kIfChanged);
  }
  TransferInputsKept(const TransferInputsKept&) = delete;
  TransferInputsKept& operator=(const TransferInputsKept&) = delete;

 private:
  // Only a reference: the model has to outlive this object.
  ProfileModel& model_;
  const kit::CoordButtonInfo key_;
  const RecordParam params_;
};

ScriptResult Assign(const Parsed& parsed, ProfileModel& model) {
  const Options& o = parsed.options;
  // Begins with the editor's present parameters, so the fields that the chosen kind does not set
  // keep their values.
  RecordParam params = model.recordParams.Get(0);
  // Which slot table the assignment goes into: macros and key combinations use the macro slots,
  // single keys and media keys the single-key slots.
  bool macroTable = false;
  std::string what;
  if (const std::string* group = o.Value("--macro")) {
    Choice choice = Choose(*group, GroupNames(model), "macro group");
    // The groups are known only now, with the model at hand, but a wrong name still counts as a
    // command line not understood and not as a failed command.
    if (!choice.index) return Usage(choice.problem, "assign");
    params.type = AssignType::Macro;
    params.group = *choice.index;
    macroTable = true;
    what = "macro \"" + Utf8(GroupNames(model).value(*choice.index)) + "\"";
  } else if (parsed.targetKey) {
    params.type = AssignType::SingleKey;
    params.skcode = parsed.targetKey->id;
    what = "key " + Utf8(parsed.targetKey->name);
  } else if (const std::string* media = o.Value("--media")) {
    // The index chosen from these names goes into the parameters as it is, so the names must keep
    // the order and the number of the model's list.
    QStringList names;
    auto list = model.functionKey.Load();
    if (!list->empty()) {
      for (const MacroFuncKey& key : (*list)[0]) names << QString::fromStdWString(key.name);
    }
    Choice choice = Choose(*media, names, "media key");
    if (!choice.index) return Usage(choice.problem, "assign");
    params.type = AssignType::MediaKey;
    params.media = *choice.index;
    what = "media key " + Utf8(names[*choice.index]);
  } else if (const std::string* combo = o.Value("--combo")) {
    QStringList names;
    auto list = model.compseKey.Load();
    if (!list->empty()) {
      for (const MacroCombKey& key : (*list)[0]) names << QString::fromStdWString(key.name);
    }
    Choice choice = Choose(*combo, names, "key combination");
    if (!choice.index) return Usage(choice.problem, "assign");
    params.type = AssignType::FunctionKey;
    params.function = *choice.index;
    macroTable = true;
    what = "combination " + Utf8(names[*choice.index]);
  }
  const int profile = model.modeGpSel.Get(0);
  const std::vector<int> macroSlots = Values(model.recordedKeys);
  const std::vector<int> singleSlots = Values(model.singleKeys);
  // Refused here rather than by the transfer's message box, which would wait for a click.
  if (!macro::FindSlot(macroTable ? macroSlots : singleSlots, parsed.key.id)) {
    return Failed(std::string("no free ") + (macroTable ? "macro" : "single-key") +
                  " slot in profile " + std::to_string(profile + 1) +
                  ": remove an assignment first");
  }
  // A key holds one assignment: the one in the other table goes first, as in the editor.
  const std::vector<int>& other = macroTable ? singleSlots : macroSlots;
  if (std::find(other.begin(), other.end(), parsed.key.id) != other.end()) {
    // Nothing is removed on the user's behalf; the command ends here with both tables unchanged.
    return Failed(Utf8(parsed.key.name) +
                  " holds an assignment of another kind; unassign it first");
  }
  // As the editor leaves it: the key clicked, the parameters, then the transfer on closing.
  const TransferInputsKept kept(model);
  model.selKeys.Set(parsed.key, kNoParam, kNotifySelf, kIfChanged);
  model.recordParams.Modify([&](RecordParam* values, int count) {
    if (count > 0) values[0] = params;
  });
  model.recordParams.NotifyOthers(kNoParam, kIfChanged);
  // Comes last on purpose: the transfer reads the selected key and the parameters, so both have to
  // be in the model before it is set off.
  model.recordTransfer.Set(macro::kTransferWrite, kNoParam, kNotifySelf, kForce);
  if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  // Read anew, because macroSlots and singleSlots are copies from before the transfer.
  const std::vector<int> now = Values(macroTable ? model.recordedKeys : model.singleKeys);
  if (std::find(now.begin(), now.end(), parsed.key.id) == now.end()) {
    return Failed("the keyboard did not take the assignment of " + Utf8(parsed.key.name));
  }
  ScriptResult result;
  result.out =
      Utf8(parsed.key.name) + ": " + what + " (profile " + std::to_string(profile + 1) + ")\n";
  return result;
}

ScriptResult Unassign(const Parsed& parsed, ProfileModel& model) {
  const std::vector<int> macroSlots = Values(model.recordedKeys);
  const std::vector<int> singleSlots = Values(model.singleKeys);
  const int key = parsed.key.id;
  const int profile = model.modeGpSel.Get(0);
  // Takes the table as an argument so that the same test serves the copies from before the
  // transfer and the fresh ones after it.
  auto holds = [key](const std::vector<int>& table) {
    return std::find(table.begin(), table.end(), key) != table.end();
  };
  if (!holds(macroSlots) && !holds(singleSlots)) {
    return Failed(Utf8(parsed.key.name) + " has no assignment in profile " +
                  std::to_string(profile + 1));
  }
  const TransferInputsKept kept(model);
  model.selKeys.Set(parsed.key, kNoParam, kNotifySelf, kIfChanged);
  // Deleting needs the key alone, so the editor's parameters are not touched here.
  model.recordTransfer.Set(macro::kTransferDelete, kNoParam, kNotifySelf, kForce);
  if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  // The key may have been in either table, so it has to be gone from both.
  if (holds(Values(model.recordedKeys)) || holds(Values(model.singleKeys))) {
    return Failed("the keyboard did not remove the assignment of " + Utf8(parsed.key.name));
  }
  ScriptResult result;
  result.out =
      Utf8(parsed.key.name) + ": no assignment (profile " + std::to_string(profile + 1) + ")\n";
  return result;
}

// Works on the model's list of groups alone and needs no keyboard. Parse has already made sure
// that there is an action and, for export and import, a file.
ScriptResult Macros(const Parsed& parsed, ProfileModel& model) {
  const std::vector<std::string>& operands = parsed.options.operands;
  std::vector<RecordGroup> groups;
  if (auto all = model.recordGroup.Load(); !all->empty()) groups = (*all)[0];
  ScriptResult result;
  if (operands[0] == "list") {
    for (size_t i = 0; i < groups.size(); ++i) {
      const int events = groups[i].items.Count();
      // Tab-separated for scripts: number, name and event count. The number is the one that
      // "macros export" and "assign --macro" accept for the group.
      result.out += std::to_string(i + 1) + "\t" + Utf8(groups[i].name) + "\t" +
                    std::to_string(events) + (events == 1 ? " event" : " events") + "\n";
    }
    return result;
  }
  // Paths were made absolute by the command line, which may run in another folder.
  const QString file = QString::fromStdString(operands[1]);
  if (operands[0] == "export") {
    std::vector<RecordGroup> chosen;
    QStringList names;
    for (const RecordGroup& group : groups) names << QString::fromStdWString(group.name);
    for (size_t i = 2; i < operands.size(); ++i) {
      Choice choice = Choose(operands[i], names, "macro group");
      if (!choice.index) return Usage(choice.problem, "macros");
      // The groups go out in the order in which they were named, not in that of the list.
      chosen.push_back(groups[static_cast<size_t>(*choice.index)]);
    }
    // Just the action and the file: no group was named, so all are meant. A wrong name has
    // returned above, so an empty choice afterwards can only mean that there are no groups.
    if (operands.size() == 2) chosen = groups;
    if (chosen.empty()) return Failed("there are no macro groups to export");
    const QString error = MacroGroupExchange::Export(chosen, file);
    if (!error.isEmpty()) return Failed(Utf8(error));
    result.out = "Exported " + std::to_string(chosen.size()) +
                 (chosen.size() == 1 ? " group" : " groups") + " to " + operands[1] + "\n";
    return result;
  }
  QString error;
  int renamed = 0;
  // The present groups are handed over so that names already taken can be told and renamed; the
  // count of those ends up in the message.
  std::optional<std::vector<RecordGroup>> imported =
      MacroGroupExchange::Import(file, groups, error, &renamed);
  if (!imported) return Failed(Utf8(error));
  // Appends to what the property holds now and not to the copy taken above, so a change made to
  // the groups in the meantime is not overwritten.
  const bool added = model.recordGroup.ModifyIf([&](std::vector<RecordGroup>* values, int count) {
    // There is no first element to hold the groups, so nothing is added and the command reports a
    // failure.
    if (count < 1) return false;
    values[0].insert(values[0].end(), imported->begin(), imported->end());
    return true;
  });
  if (!added) return Failed("the macro groups could not be added");
  // As the editor's import: every peer, so the driver service saves the groups.
  model.recordGroup.Notify(kNoParam, kForce, kScopeAll);
  if (!WaitForDriver()) return Failed("the macro groups were not saved in time");
  result.out = "Imported " + std::to_string(imported->size()) +
               (imported->size() == 1 ? " group" : " groups");
  if (renamed > 0) result.out += " (" + std::to_string(renamed) + " renamed: the name was taken)";
  result.out += "\n";
  return result;
}

// Asks for no confirmation of its own: a call resets at once.
ScriptResult Reset(ProfileModel& model) {
  // As the window's reset once its question is answered with OK.
  model.factoryReset.Notify(kNoParam, kForce, kScopeAll);
  if (!WaitForDriver()) return Failed("the keyboard did not answer in time");
  ScriptResult result;
  result.out = "The keyboard was reset to its factory settings\n";
  return result;
}

// The reverse of the decoding in Fields. Line breaks are replaced too, so a request or an answer
// with several lines of text still travels as one line.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // The backslash has to be doubled as well, or a path holding a backslash and a "t" would come
    // back with a tab in it.
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Splits and decodes in one pass, so a decoded tab is never taken for a boundary. An unknown
// escape refuses the whole line instead of passing on a damaged field.
std::optional<std::vector<std::string>> Fields(const std::string& line) {
  // Starts with one field, so there is always one more than there are separators: an empty line
  // gives one empty field, and a trailing tab an empty last one.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == kSeparator) {
      fields.emplace_back();
    } else if (c == '\\') {
      // Steps on to the character after the backslash; a line that ends in a single backslash was
      // cut short and is refused.
      if (++i >= line.size()) return std::nullopt;
      switch (line[i]) {
        case '\\':
          fields.back() += '\\';
          break;
        case 't':
          fields.back() += '\t';
          break;
        case 'n':
          fields.back() += '\n';
          break;
        case 'r':
          fields.back() += '\r';
          break;
        default:
          return std::nullopt;
      }
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

// Waits for the notifier, then for the window to work off its queue, then for the notifier again.
// Must be called from a thread other than the window's: there this loop would keep the queued
// marker from running, and the wait could only end at the limit.
bool ScriptCommand::SettleWindow(QObject& window, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The limit covers all the waits together: with 500 ms and 480 spent, the last one gets 20. It
  // never falls below zero, even when the deadline has passed.
  auto left = [&] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(0));
  };
  if (!ShapeNotifier::Instance().WaitIdleFor(limit)) return false;
  // Shared with the queued call, which may run only after this function has given up and returned;
  // a local flag would be gone by then.
  auto reached = std::make_shared<std::atomic<bool>>(false);
  QMetaObject::invokeMethod(
      &window, [reached] { reached->store(true); }, Qt::QueuedConnection);
  constexpr std::chrono::milliseconds kLook{1};
  // Queued events are handled in order, so once the flag is set, those posted to the window
  // earlier have been handled too.
  while (!reached->load()) {
    if (left().count() == 0) return false;
    std::this_thread::sleep_for(kLook);
  }
  // What the window's handlers wrote in turn.
  return ShapeNotifier::Instance().WaitIdleFor(left());
}

// The list is built from the help table on the first call and kept, so the reference stays valid
// and the order is that of the help.
const std::vector<std::string>& ScriptCommand::Subcommands() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Help& help : kHelp) list.emplace_back(help.name);
    return list;
  }();
  return names;
}

// Empty means that the command may go on to Run. It can still fail there: names held by the model,
// and a lighting mode given without --profile, are checked only when the command is carried out.
std::optional<ScriptResult> ScriptCommand::Check(const std::vector<std::string>& args,
                                                 const ScriptSkin& skin) {
  std::variant<Parsed, ScriptResult> parsed = Parse(args, skin);
  if (auto* result = std::get_if<ScriptResult>(&parsed)) return *result;
  return std::nullopt;
}

// No words at all count as needing one. So does status, although Run also answers it without a
// keyboard.
bool ScriptCommand::NeedsKeyboard(const std::vector<std::string>& args) {
  return args.empty() || args[0] != "macros";
}

ScriptResult ScriptCommand::Run(const std::vector<std::string>& args, const ScriptSkin& skin,
                                const Place& place) {
  ProfileModel& model = place.model;
  const bool inWindow = place.inWindow;
  // Clears the pointer on every way out of Run, since it points into place and must not outlast
  // the call. It sets null and not an earlier value, so Run must not be nested on one thread.
  struct SettleScope {
    explicit SettleScope(const std::function<bool(std::chrono::milliseconds)>* settle) {
      tSettle = settle;
    }
    ~SettleScope() { tSettle = nullptr; }
  } scope(&place.settle);
  // Parses for itself, so a caller need not have gone through Check, and the checks hold for
  // decoded requests as well.
  std::variant<Parsed, ScriptResult> outcome = Parse(args, skin);
  if (auto* result = std::get_if<ScriptResult>(&outcome)) return *result;
  const Parsed& parsed = std::get<Parsed>(outcome);
  const std::string& sub = parsed.subcommand;
  if (sub == "macros") return Macros(parsed, model);
  if (sub == "status") return Status(parsed, skin, model, inWindow);
  // The two commands above have an answer without a keyboard; those below act on it and rely on
  // this check.
  if (!model.hidInserted.Get(0)) return Failed("no keyboard is connected");
  if (sub == "profile") return SelectProfile(parsed, model);
  if (sub == "lighting") return Lighting(parsed, skin, model, inWindow);
  if (sub == "assign") return Assign(parsed, model);
  if (sub == "unassign") return Unassign(parsed, model);
  if (sub == "reset") return Reset(model);
  // Reached only when the help table has a name with no branch above: a new subcommand needs an
  // entry in both.
  return Usage("unknown command '" + sub + "'", "");
}

// The tag, then each word after a tab: {"profile", "2"} gives three fields. No line break is added
// at the end.
std::string ScriptCommand::EncodeRequest(const std::vector<std::string>& args) {
  std::string line = kRequestTag;
  for (const std::string& arg : args) line += kSeparator + Escape(arg);
  return line;
}

std::optional<std::vector<std::string>> ScriptCommand::DecodeRequest(const std::string& line) {
  std::optional<std::vector<std::string>> fields = Fields(line);
  // Besides a damaged line or another tag, this refuses the tag on its own, which is what
  // EncodeRequest makes of an empty list.
  if (!fields || fields->size() < 2 || (*fields)[0] != kRequestTag) return std::nullopt;
  fields->erase(fields->begin());
  return fields;
}

// Always three fields, the texts included when they are empty, because DecodeAnswer accepts no
// other count.
std::string ScriptCommand::EncodeAnswer(const ScriptResult& result) {
  return std::to_string(result.status) + kSeparator + Escape(result.out) + kSeparator +
         Escape(result.err);
}

std::optional<ScriptResult> ScriptCommand::DecodeAnswer(const std::string& line) {
  std::optional<std::vector<std::string>> fields = Fields(line);
  if (!fields || fields->size() != 3) return std::nullopt;
  std::optional<int> status = Number((*fields)[0]);
  // Number takes no sign, so only the upper end needs a check; a status beyond the known ones
  // makes the whole answer invalid.
  if (!status || *status > kScriptUsage) return std::nullopt;
  return ScriptResult{*status, (*fields)[1], (*fields)[2]};
}

}  // namespace kestrava::ui
