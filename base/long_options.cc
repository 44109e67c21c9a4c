/*
 * Reads long options against a program's table, spells them for help lines, and turns a failed
 * read into a refusal. The programs call them into Sink objects, which carry --help, --version and
 * refusal text. readLongOption produces the LongOptionRead that refusalOf turns into console and
 * error text. spelled() is the one source of an option's written form, so the help lines and the
 * "write it as" hint always agree.
 */
#include "base/long_options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#ifndef CAP_VERSION
#error "CAP_VERSION names the programs' version (the build defines it)"
#endif

namespace cap {
namespace {

// A linear scan with an exact, case-sensitive match on the whole name; the first entry of that
// name wins, and nullptr means the table has none.
const LongOption* find(std::span<const LongOption> table, std::string_view name) {
  for (const LongOption& o : table)
    if (o.name == name) return &o;
  return nullptr;
}

// Letters compare through std::tolower; each char is cast to unsigned char first, because a
// negative char value is outside what tolower accepts.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// {"convert", Optional, "CCSID"} gives "--convert[=CCSID]", a Required option gives
// "--name=VALUE", and None gives "--name" alone; an empty valueName falls back to "VALUE".
std::string spelled(const LongOption& o) {
  std::string s = "--" + std::string(o.name);
  const std::string valueName = o.valueName.empty() ? std::string("VALUE") : std::string(o.valueName);
  if (o.value == OptionValue::Required) s += "=" + valueName;
  if (o.value == OptionValue::Optional) s += "[=" + valueName + "]";
  return s;
}

}  // namespace

bool isLongOption(std::string_view arg) { return arg.starts_with("--"); }

LongOptionRead readLongOption(std::span<const LongOption> table, const std::vector<std::string>& args, std::size_t& i) {
  LongOptionRead r;
  // The two leading dashes are dropped. The name ends at the first "=", and everything after it is
  // the value: "--move-to=a=b" gives name "move-to" and value "a=b".
  const std::string_view arg = std::string_view(args[i]).substr(2);
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  if (equals != std::string_view::npos) r.value = std::string(arg.substr(equals + 1));
  r.option = find(table, name);
  if (!r.option) {
    r.outcome = LongOptionRead::Unknown;
    // An unknown name carries no value, even if "=x" was written.
    r.value.reset();
    return r;
  }
  switch (r.option->value) {
    case OptionValue::None:
      r.outcome = r.value ? LongOptionRead::UnexpectedValue : LongOptionRead::Ok;
      return r;
    // An optional value is only ever the text behind "="; the next argument stays for the caller's
    // scan.
    case OptionValue::Optional:
      r.outcome = LongOptionRead::Ok;
      return r;
    case OptionValue::Required:
      // The next argument counts as the value when it is empty or does not begin with "-". The
      // index moves onto it, so the caller's scan goes on after it.
      if (!r.value && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) r.value = args[++i];
      r.outcome = r.value ? LongOptionRead::Ok : LongOptionRead::MissingValue;
      return r;
  }
  return r;
}

bool spellsLongOption(std::span<const LongOption> table, std::string_view arg) {
  // Exactly one leading dash and at least one more character is required, so "-" and "--dry-run"
  // are false.
  if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return false;
  const std::string_view text = arg.substr(1);
  const std::string_view name = text.substr(0, text.find('='));
  for (const LongOption& o : table)
    if (sameIgnoringCase(o.name, name)) return true;
  return false;
}

// Only whole arguments match, so "--help=x", "-help" and "-o--version" do not count. Whichever of
// the two comes first decides.
InfoRequest infoRequest(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help") return InfoRequest::Help;
    if (a == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string longOptionHelp(std::span<const LongOption> table) {
  std::size_t width = 0;
  // The first pass finds the widest spelling, so every help text starts in one column.
  for (const LongOption& o : table) width = std::max(width, spelled(o).size());
  std::string out;
  for (const LongOption& o : table) {
    std::string s = spelled(o);
    // Each spelling is padded to two blanks past the widest. With "--convert[=CCSID]" (17
    // characters), "--dry-run" gets 10 blanks.
    s.resize(width + 2, ' ');
    out += "         " + s + std::string(o.help) + "\n";
  }
  return out;
}

Refusal refusalOf(const LongOptionRead& read, const std::string& arg) {
  switch (read.outcome) {
    case LongOptionRead::Ok:
      break;
    case LongOptionRead::Unknown:
      return {"Unknown option " + arg + "\n", ""};
    case LongOptionRead::UnexpectedValue:
      return {"Unknown option " + arg + "\n", "--" + std::string(read.option->name) + " takes no value\n"};
    case LongOptionRead::MissingValue:
      return {"Missing value for " + arg + "\n", "write it as " + spelled(*read.option) + "\n"};
  }
  return {};
}

namespace {

// The usage text from its "Syntax:" line on.
void writeSyntax(Sink& console, std::span<const char* const> usage) {
  // `from` stays true once a piece holding "Syntax:" is seen, so every piece after it is written
  // and the ones in front are skipped.
  bool from = false;
  for (const char* part : usage) {
    from = from || std::strstr(part, "Syntax:") != nullptr;
    if (from) console.write(part);
  }
}

}  // namespace

void writeHelp(Sink& console, std::span<const char* const> usage, std::span<const LongOption> table) {
  writeSyntax(console, usage);
  console.write(longOptionHelp(table));
}

void writeVersion(Sink& console, std::string_view program) {
  console.write(std::string(program) + " " + programVersion() + "\n");
}

void writeRefusal(Sink& console, Sink& error, const Refusal& refusal, std::span<const char* const> usage) {
  console.write(refusal.line);
  writeSyntax(console, usage);
  error.write(refusal.hint);
}

// CAP_VERSION comes from the build; the #error above stops a build that does not define it.
const char* programVersion() { return CAP_VERSION; }

}  // namespace cap
