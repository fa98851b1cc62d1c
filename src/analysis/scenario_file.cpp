// The scenario file: its reader (TOML, with its guards against what no file should make it do)
// and its writer, which the reader reads back to the same scenario and run.
#include "analysis/scenario_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "analysis/decimal.h"
#include "analysis/energy.h"
#include "analysis/grid.h"
#include "analysis/scenario.h"
#include "sim/units.h"

namespace {

// Reads one scenario file: toml++ finds the keys and where their values are; each number is
// then read from its own text in the file, so that a decimal has the bits its text gives
// (never those of the double toml++ made of it).
class TFileReader {
 public:
  TFileReader(const std::string& path, std::string& error, const std::string& reader,
              const std::vector<std::string>* takes)
      : Path_(path), Error_(error), Reader_(reader), Takes_(takes) {}

  TScenarioReading Read(TScenario& scenario, TScenarioRun& run) {
    std::string text;
    if (const TScenarioReading reading = Contents(text); reading != TScenarioReading::Read) return reading;
    for (size_t at = 0; at <= text.size();) {
      const size_t end = text.find('\n', at);
      Lines_.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    for (const std::string& line : Lines_)
      Ascii_.push_back(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    CharacterStarts_.resize(Lines_.size());
    if (const TFault fault = Unreadable(text); fault.Line > 0) return Refused(fault.Line, "", fault.What);
    toml::table table;
    try {
      table = toml::parse(text, Path_);
    } catch (const toml::parse_error& e) {
      return Refused(static_cast<int32_t>(e.source().begin.line), "",
                     "not a scenario file (TOML): " + std::string(e.description()));
    }
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name == "run") {
        if (!node.is_table()) return Refused(Line(node), name, "must be a table [run]");
        if (!ReadRun(*node.as_table(), run)) return TScenarioReading::Refused;
        continue;
      }
      if (name == "drafting_ahead" || name == "drafting_behind") {
        TDraftingTable& table = name == "drafting_ahead" ? scenario.DraftingAhead : scenario.DraftingBehind;
        if (!ReadDraftingTable(node, name, table)) return TScenarioReading::Refused;
        run.Lines.emplace_back(name, Line(node));
        continue;
      }
      const TScenarioParameter* p = ParameterNamed(name);
      if (p == nullptr)
        return Refused(Line(node), name,
                       "unknown; the keys are " + ScenarioParameterNames() + ", drafting_ahead, drafting_behind and [run]");
      if (!node.is_integer() && (p->Whole() || !node.is_floating_point()))
        return Refused(Line(node), name, std::string("must be ") + (p->Whole() ? "a whole number" : "a number"));
      std::string error;
      if (!SetScenarioParameter(scenario, name, NumberText(node), error)) return Refused(Line(node), name, error);
      run.Lines.emplace_back(name, Line(node));
    }
    return TScenarioReading::Read;
  }

 private:
  static int32_t Line(const toml::node& node) { return static_cast<int32_t>(node.source().begin.line); }

  // The file's bytes, when it is a regular file or a FIFO of at most the limit.
  TScenarioReading Contents(std::string& text) {
    // The kind of file is known before it is opened, so that no device is opened at all.
    struct stat given {};
    if (stat(Path_.c_str(), &given) != 0) return Refused(0, "", std::string("cannot be read: ") + std::strerror(errno));
    if (const char* kind = NotReadable(given.st_mode))
      return Refused(0, "", std::string("not a scenario file: ") + kind + ", not a regular file or a FIFO");
    if (S_ISREG(given.st_mode) && static_cast<uint64_t>(given.st_size) > MaxScenarioFileBytes)
      return TooLarge();
    // A regular file is opened and read without waiting: some that the kernel makes
    // (/proc/kmsg) block a read until they have news. A FIFO waits for its writer, as it must.
    const int fd = open(Path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(given.st_mode) ? O_NONBLOCK : 0));
    if (fd < 0) return Refused(0, "", std::string("cannot be read: ") + std::strerror(errno));
    struct TClose {
      int Fd;
      ~TClose() { close(Fd); }
    } closing{fd};
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return Failed(errno);
    if (const char* kind = NotReadable(opened.st_mode))
      return Refused(0, "", std::string("not a scenario file: ") + kind + ", not a regular file or a FIFO");
    const size_t most = S_ISFIFO(opened.st_mode) ? MaxScenarioStreamBytes : MaxScenarioFileBytes;
    // One byte beyond the limit tells a file that is too large (or grew) from one that is not.
    text.resize(most + 1);
    size_t have = 0;
    while (have < text.size()) {
      const ssize_t n = read(fd, &text[have], text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !S_ISFIFO(opened.st_mode))
        return Refused(0, "", std::string("not a scenario file: a file that blocks when read (") +
                                  std::strerror(errno) + ")");
      if (n < 0) return Failed(errno);
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    if (have > most) return TooLarge();
    text.resize(have);
    return TScenarioReading::Read;
  }

  static const char* NotReadable(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode)) return nullptr;
    return S_ISDIR(mode) ? "a folder" : S_ISCHR(mode) ? "a character device" : S_ISBLK(mode) ? "a block device"
                                      : S_ISSOCK(mode) ? "a socket" : "a special file";
  }

  TScenarioReading TooLarge() {
    return Refused(0, "", "larger than the " + std::to_string(MaxScenarioFileBytes >> 20) +
                              " MiB a scenario file may have");
  }

  TScenarioReading Failed(int error) {
    Error_ = Path_ + ": cannot be read: " + std::strerror(error);
    return TScenarioReading::Failed;
  }

  // What the TOML reader must not be given, found before it sees the text: the line and what
  // is wrong, or line 0. Strings and comments are skipped; outside them it refuses
  // - a key or table header of more than MaxKeyParts dot-separated parts (the reader recurses
  //   into each part: thousands would exhaust the stack). The parts are counted from the last
  //   '=', ',', bracket, brace or line end, which no key spans (a decimal value counts as two
  //   parts, a date-time at most as two);
  // - arrays, inline tables and table headers nested more than MaxNesting deep (the reader
  //   recurses into each level too);
  // - a byte that is not ASCII, a byte-order mark at the start aside: TOML has none outside
  //   strings and comments, and the reader (toml++ 3.3.0) takes some characters there (U+00A1
  //   to U+0499) into a path that is undefined behaviour.
  struct TFault {
    int32_t Line = 0;
    std::string What;
  };
  static TFault Unreadable(const std::string& text) {
    int32_t line = 1, parts = 1, depth = 0;
    const size_t first = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    for (size_t i = first; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\n') {
        ++line;
        parts = 1;
      } else if (c == '#') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      } else if (c == '"' || c == '\'') {
        const bool multiline = text.compare(i, 3, std::string(3, c)) == 0;
        const std::string close = multiline ? std::string(3, c) : std::string(1, c);
        i += close.size();
        for (; i < text.size(); ++i) {
          if (c == '"' && text[i] == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
            ++i;
          } else if (text.compare(i, close.size(), close) == 0) {
            i += close.size() - 1;
            break;
          } else if (text[i] == '\n') {
            if (!multiline) break;  // the TOML reader refuses it
            ++line;
          }
        }
        if (i < text.size() && text[i] == '\n') ++line, parts = 1;
      } else if (c == '.') {
        if (++parts > MaxKeyParts)
          return {line, "a key or table header of more than " + std::to_string(MaxKeyParts) + " parts"};
      } else if (c == '[' || c == '{') {
        parts = 1;
        if (++depth > MaxNesting)
          return {line, "arrays or tables nested more than " + std::to_string(MaxNesting) + " deep"};
      } else if (c == ']' || c == '}') {
        parts = 1;
        depth = std::max(0, depth - 1);
      } else if (c == '=' || c == ',') {
        parts = 1;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        return {line, "not a scenario file (TOML): " + CharacterAt(text, i) +
                          " outside a string or comment, where TOML takes only ASCII"};
      }
    }
    return {};
  }

  // The character of UTF-8 text that starts at byte `at`, as "U+00E9", or "the byte 0xE9" when
  // no valid UTF-8 character starts there.
  static std::string CharacterAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    const size_t length = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    uint32_t code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0fu : lead & 0x1fu;
    bool valid = length > 0;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(at + k) & 0xc0u) == 0x80u;
      code = (code << 6) | (byte(at + k) & 0x3fu);
    }
    const uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    char name[24];
    if (valid && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff))
      std::snprintf(name, sizeof name, "the character U+%04X", static_cast<unsigned>(code));
    else
      std::snprintf(name, sizeof name, "the byte 0x%02X", lead);
    return name;
  }

  // The text of the number that starts where toml++ found it, without TOML's underscores.
  // toml++ counts columns in characters after a byte-order mark: in a line of ASCII the column
  // is the byte; in another, the bytes at which its UTF-8 characters start are listed once, so
  // that finding every value of a long line takes time in proportion to the line, not to the
  // line times its values.
  std::string NumberText(const toml::node& node) {
    const auto& begin = node.source().begin;
    if (begin.line < 1 || begin.line > Lines_.size() || begin.column < 1) return "";
    const std::string& line = Lines_[begin.line - 1];
    size_t i = begin.column - 1;
    if (!Ascii_[begin.line - 1]) {
      const bool mark = begin.line == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0;
      std::vector<size_t>& starts = CharacterStarts_[begin.line - 1];
      if (starts.empty()) {
        for (size_t at = mark ? 3 : 0; at < line.size(); ++at)
          if ((static_cast<unsigned char>(line[at]) & 0xc0) != 0x80) starts.push_back(at);
        starts.push_back(line.size());
      }
      i = starts[std::min(i, starts.size() - 1)];
    }
    std::string text;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
      if (!part) break;
      if (c != '_') text += c;
    }
    return text;
  }

  bool Whole(const toml::node& node, const std::string& key, int64_t lo, int64_t hi, int32_t& value) {
    const auto v = node.is_integer() ? PlainWhole(NumberText(node), lo, hi) : std::nullopt;
    if (!v)
      return Fail(Line(node), key, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    value = static_cast<int32_t>(*v);
    return true;
  }

  // A drafting table: a list of at most MaxDraftingPoints [gap_m, share] pairs, gaps rising
  // from 0 to 1000 m, shares from 0 to 0.5, each read from its own text as a parameter is; an
  // empty list saves no drag on that side.
  bool ReadDraftingTable(const toml::node& node, const std::string& key, TDraftingTable& table) {
    const std::string form = "must be a list of [gap_m, share] pairs with rising gaps from 0 to 1000 m and shares from "
                             "0 to 0.5, at most " + std::to_string(MaxDraftingPoints) + " of them";
    if (!node.is_array()) return Fail(Line(node), key, form);
    const toml::array& points = *node.as_array();
    if (points.size() > static_cast<size_t>(MaxDraftingPoints)) return Fail(Line(node), key, form);
    TDraftingTable read;
    for (const toml::node& point : points) {
      const toml::array* pair = point.as_array();
      if (pair == nullptr || pair->size() != 2) return Fail(Line(point), key, form);
      long double values[2] = {};
      for (int32_t i = 0; i < 2; ++i) {
        const toml::node& number = *pair->get(static_cast<size_t>(i));
        const std::string text = number.is_integer() || number.is_floating_point() ? NumberText(number) : "";
        const auto d = DecimalTextOf(text);
        const auto v = d ? PlainDecimal(text) : std::nullopt;
        const bool inRange = v && (i == 0 ? *v >= 0.0L && *v <= 1000.0L : *v >= 0.0L && *v <= 0.5L);
        if (!inRange)
          return Fail(Line(number), key,
                      std::string(i == 0 ? "a gap must be a number of metres from 0 to 1000"
                                         : "a share must be a number from 0 to 0.5") +
                          (text.empty() ? std::string() : ", not " + QuotedText(text)));
        values[i] = *v;
      }
      if (read.Count > 0 && !(values[0] > read.Gap[read.Count - 1]))
        return Fail(Line(point), key, "the gaps must rise: " + FewestDecimals(values[0]) + " m follows " +
                                          FewestDecimals(read.Gap[read.Count - 1]) + " m");
      read.Gap[read.Count] = values[0];
      read.Share[read.Count++] = values[1];
    }
    table = read;
    return true;
  }

  bool ReadRun(const toml::table& table, TScenarioRun& run) {
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      const std::string where = "run." + name;
      int32_t value = 0;
      run.Lines.emplace_back(where, Line(node));
      if (name == "length") {
        if (!Whole(node, where, 1, MaxTrainLength, value)) return false;
        run.Length = value;
      } else if (name == "ticks") {
        if (!Whole(node, where, 1, LastTick, value)) return false;
        run.Ticks = value;
      } else if (name == "seed") {
        // A seed may exceed TOML's integers: it is also taken as a string of digits.
        const std::string digits = node.is_string() ? node.value_or(std::string()) : NumberText(node);
        const auto seed = node.is_integer() || node.is_string() ? SeedOf(digits) : std::nullopt;
        if (!seed) return Fail(Line(node), where, "must be a whole number from 0 to 18446744073709551615");
        run.Seed = *seed;
      } else if (name == "lengths" || name == "detectors") {
        const bool lengths = name == "lengths";
        const int64_t most = lengths ? MaxTrainLength : static_cast<int64_t>(TrackEndMetres);
        std::vector<int32_t> list;
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of whole numbers");
        for (const toml::node& element : *node.as_array()) {
          if (!lengths && list.size() == static_cast<size_t>(MaxDetectors))
            return Fail(Line(node), where, "must name 1 to 32 detectors");
          if (!Whole(element, where, 1, most, value)) return false;
          for (int32_t seen : list)
            if (seen == value) return Fail(Line(element), where, std::to_string(value) + " is given more than once");
          list.push_back(value);
        }
        if (list.empty() || (!lengths && list.size() > static_cast<size_t>(MaxDetectors)))
          return Fail(Line(node), where, lengths ? "must name a length" : "must name 1 to 32 detectors");
        std::sort(list.begin(), list.end());
        (lengths ? run.Lengths : run.Detectors) = list;
      } else if (name == "set_length2") {
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of {tick = T, length = N}");
        std::vector<TLengthChange> changes;
        for (const toml::node& element : *node.as_array()) {
          const toml::table* change = element.as_table();
          if (change == nullptr || change->size() != 2 || !change->contains("tick") || !change->contains("length"))
            return Fail(Line(element), where, "must be a list of {tick = T, length = N}");
          run.Lines.emplace_back(where + "[]", Line(element));
          TLengthChange c{};
          if (!Whole(*change->get("tick"), where + ".tick", 1, LastTick, c.Tick) ||
              !Whole(*change->get("length"), where + ".length", 1, MaxTrainLength, c.Length))
            return false;
          changes.push_back(c);
        }
        run.LengthChanges = changes;
      } else if (name == "sweep") {
        // As --sweep takes them, checked as it checks them.
        std::vector<std::string> sweeps;
        if (node.is_array())
          for (const toml::node& element : *node.as_array())
            sweeps.push_back(element.is_string() ? element.value_or(std::string()) : std::string());
        std::vector<TScenario> grid;
        std::string error;
        if (!node.is_array() || sweeps.empty() ||
            std::find(sweeps.begin(), sweeps.end(), std::string()) != sweeps.end())
          return Fail(Line(node), where, "must be a list of sweeps as --sweep takes them, \"NAME=A:B[:STEP]\" or "
                                         "\"NAME=V1,V2,...\"");
        if (!ScenarioGrid(TScenario(), sweeps, grid, error)) return Fail(Line(node), where, error);
        run.Sweeps = sweeps;
      } else if (name == "shard") {
        const std::string text = node.is_string() ? node.value_or(std::string()) : std::string();
        const size_t slash = text.find('/');
        const auto n = slash == std::string::npos ? std::nullopt : PlainWhole(text.substr(slash + 1), 1, MaxShards);
        const auto k = n ? PlainWhole(text.substr(0, slash), 1, *n) : std::nullopt;
        if (!k)
          return Fail(Line(node), where, "must be \"K/N\" with 1 <= K <= N <= " + std::to_string(MaxShards));
        run.Shard = text;
      } else if (name == "spacings") {
        // As --spacings takes it, checked by the command as it checks that.
        const std::string text = node.is_string() ? node.value_or(std::string()) : std::string();
        if (text.empty() || text.find_first_not_of("0123456789,:") != std::string::npos)
          return Fail(Line(node), where, "must be the spacings as --spacings takes them, \"A:B\", \"A:B:STEP\" or "
                                         "\"N1,N2,...\"");
        run.Spacings = text;
      } else if (name == "min_gap_m" || name == "min_time_gap_s") {
        // The number's text as written, checked by the command as its option's value.
        const std::string text = node.is_integer() || node.is_floating_point() ? NumberText(node) : std::string();
        if (text.empty()) return Fail(Line(node), where, "must be a number");
        (name == "min_gap_m" ? run.MinGapM : run.MinTimeGapS) = text;
      } else {
        // The keys its reader takes, when it names them ("capacity takes nothing from [run]").
        std::string keys;
        for (const std::string& k : Takes_ ? *Takes_ : ScenarioRunKeys) keys += (keys.empty() ? "" : ", ") + k;
        const std::string who = Reader_.empty() ? "[run]" : Reader_;
        return Fail(Line(node), where,
                    "unknown; " + who + " takes " +
                        (keys.empty() ? "nothing" : keys) + (Reader_.empty() ? "" : " from [run]"));
      }
    }
    return true;
  }


  TScenarioReading Refused(int32_t line, const std::string& key, const std::string& what) {
    Fail(line, key, what);
    return TScenarioReading::Refused;
  }

  bool Fail(int32_t line, const std::string& key, const std::string& what) {
    Error_ = Path_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + (key.empty() ? "" : "key " + QuotedText(key) + ": ") +
             what;
    return false;
  }

  const std::string& Path_;
  std::string& Error_;
  const std::string& Reader_;
  const std::vector<std::string>* Takes_;
  std::vector<std::string> Lines_;
  std::vector<bool> Ascii_;                           // of each line
  std::vector<std::vector<size_t>> CharacterStarts_;  // of the lines not all ASCII, once asked for
};

}  // namespace

TScenarioRun ScenarioRunOf(const TRunOptions& options) {
  TScenarioRun run;
  run.Length = options.Length;
  run.Ticks = options.Ticks;
  run.Seed = options.Seed;
  run.Detectors = options.Detectors;
  run.LengthChanges = options.LengthChanges;
  return run;
}

int32_t ScenarioLineOf(const TScenarioRun& run, const std::string& key, size_t nth) {
  for (const auto& [name, line] : run.Lines)
    if (name == key && nth-- == 0) return line;
  return 0;
}

const std::vector<std::string> ScenarioRunKeys = {"length", "lengths", "ticks", "seed", "detectors", "set_length2",
                                                  "sweep", "shard", "spacings", "min_gap_m", "min_time_gap_s"};

TScenarioReading ReadScenarioFile(const std::string& path, TScenario& scenario, TScenarioRun& run, std::string& error,
                                  const std::string& reader, const std::vector<std::string>* takes) {
  return TFileReader(path, error, reader, takes).Read(scenario, run);
}

std::string ScenarioFileText(const TScenario& scenario, const TScenarioRun& run) {
  std::string text = "# A traincmp-cli scenario: its parameters, then the run under [run].\n";
  // The energy measure's parameters are written where any of them is not the default, after
  // the others.
  const bool energy = !IsDefaultEnergy(scenario);
  for (const TScenarioParameter& p : ScenarioParameters) {
    if (p.Measure && !energy) continue;
    std::string value = ScenarioValueText(scenario, p.Name);
    if (!p.Whole() && value.find('.') == std::string::npos) value += ".0";
    text += std::string(p.Name) + " = " + value + "\n";
  }
  if (energy) {
    // A table's numbers may be whole in the file (the reader takes integers there too).
    for (const char* name : {"drafting_ahead", "drafting_behind"})
      text += std::string(name) + " = " + ScenarioValueText(scenario, name) + "\n";
  }
  text += "\n[run]\n";
  auto list = [](const std::vector<int32_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
    return out + "]";
  };
  if (run.Length) text += "length = " + std::to_string(*run.Length) + "\n";
  if (run.Lengths) text += "lengths = " + list(*run.Lengths) + "\n";
  if (run.Ticks) text += "ticks = " + std::to_string(*run.Ticks) + "\n";
  if (run.Seed) {
    // TOML's integers stop at 2^63 - 1; a larger seed is written as a string of its digits.
    const std::string digits = std::to_string(*run.Seed);
    text += "seed = " + (*run.Seed > static_cast<uint64_t>(INT64_MAX) ? "\"" + digits + "\"" : digits) + "\n";
  }
  if (run.Detectors) text += "detectors = " + list(*run.Detectors) + "\n";
  if (run.LengthChanges) {
    text += "set_length2 = [";
    for (size_t i = 0; i < run.LengthChanges->size(); ++i)
      text += std::string(i ? ", " : "") + "{tick = " + std::to_string((*run.LengthChanges)[i].Tick) +
              ", length = " + std::to_string((*run.LengthChanges)[i].Length) + "}";
    text += "]\n";
  }
  // A sweep's text holds only a parameter's name, digits and . , : + e: it needs no escapes.
  if (run.Sweeps) {
    text += "sweep = [";
    for (size_t i = 0; i < run.Sweeps->size(); ++i) text += std::string(i ? ", " : "") + "\"" + (*run.Sweeps)[i] + "\"";
    text += "]\n";
  }
  if (run.Shard) text += "shard = \"" + *run.Shard + "\"\n";
  if (run.Spacings) text += "spacings = \"" + *run.Spacings + "\"\n";
  // A decimal as TOML writes one: with a point.
  auto number = [](std::string value) { return value.find_first_of(".eE") == std::string::npos ? value + ".0" : value; };
  if (run.MinGapM) text += "min_gap_m = " + number(*run.MinGapM) + "\n";
  if (run.MinTimeGapS) text += "min_time_gap_s = " + number(*run.MinTimeGapS) + "\n";
  return text;
}
