// Golden cases: one of the project's programs (capview unless a case names
// another) run on prepared inputs, its standard output, standard error, exit
// code and written files compared byte for byte with expected files written
// by hand.
//
// Every directory under tests/golden/ that holds a CASES file is an area.
// Each line of CASES is a case:
//
//   name  arg arg ...      # '...' quotes an argument; env:NAME=VALUE sets a
//                          # variable; program:NAME runs that program
//
// Beside it: name.out (standard output), name.err (standard error, empty when
// absent), name.rc (exit code, 0 when absent), name.file.F (the expected
// content of the file F that the run writes). Every other file of the area
// is copied into a fresh directory, which is the working directory of the
// run; NAME.hex files become the binary file NAME (annotated hex, see
// hex_text.h). The program runs as bin/NAME of that directory, so
// definition files of an area's bin/ lie in its program directory. The
// directory's path in the output is shown as @DIR@. TZ is UTC. A time stamp
// changes from run to run: @STAMP@ in an expected file matches any text of
// the shape "DD HH:MM:SS" (digits where D, H, M and S stand).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/hex_text.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace cap::testing {
namespace {

std::string readFile(const fs::path& p, bool* exists = nullptr) {
  std::ifstream in(p, std::ios::binary);
  if (exists) *exists = static_cast<bool>(in);
  std::stringstream s;
  if (in) s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Splits a CASES line into words; '...' keeps spaces.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    bool any = false;
    while (i < line.size() && line[i] != ' ') {
      if (line[i] == '\'') {
        std::size_t end = line.find('\'', i + 1);
        if (end == std::string::npos) end = line.size();
        w += line.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        w += line[i++];
      }
      any = true;
    }
    if (any) out.push_back(w);
  }
  return out;
}

std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == ' ')
      out += "\xc2\xb7";  // a middle dot
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

// Empty when equal; else where the first difference is.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return std::string();
  std::size_t line = 1, lineStart = 0, i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    if (expected[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
    ++i;
  }
  auto lineAt = [&](const std::string& s) {
    std::size_t end = s.find('\n', lineStart);
    return lineStart > s.size()
               ? std::string("<end>")
               : visible(s.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart + 1));
  };
  std::ostringstream m;
  m << "first difference at line " << line << ", column " << (i - lineStart) << "\n  expected: " << lineAt(expected)
    << "\n  actual:   " << lineAt(actual);
  return m.str();
}

struct Outcome {
  std::string out, err;
  int code = -1;
};

// Runs the program in the case directory, in a fixed time zone.
Outcome run(const fs::path& dir, const std::string& programName, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
  RunOptions options;
  options.program = (dir / "bin" / programName).string();
  options.args = args;
  options.env = {"TZ=UTC"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.workDir = dir.string();
  RunResult r = runProgram(options);
  Outcome o;
  o.out = std::move(r.out);
  o.err = std::move(r.err);
  o.code = r.exited ? r.exitCode : 128 + r.signal;
  return o;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

constexpr std::string_view kStamp = "@STAMP@";
constexpr std::string_view kStampShape = "DD HH:MM:SS";

bool hasStampShape(const std::string& s, std::size_t at) {
  if (at > s.size() || s.size() - at < kStampShape.size()) return false;
  for (std::size_t k = 0; k < kStampShape.size(); ++k) {
    const char want = kStampShape[k];
    const char c = s[at + k];
    if (want == ' ' || want == ':' ? c != want : (c < '0' || c > '9')) return false;
  }
  return true;
}

// `actual` with every time stamp that stands where `expected` has @STAMP@
// replaced by @STAMP@, so that the two compare equal where only the time
// differs.
std::string withStampsMasked(const std::string& expected, const std::string& actual) {
  std::string out;
  std::size_t i = 0, j = 0;
  while (i < expected.size() && j < actual.size()) {
    if (expected.compare(i, kStamp.size(), kStamp) == 0 && hasStampShape(actual, j)) {
      out += kStamp;
      i += kStamp.size();
      j += kStampShape.size();
      continue;
    }
    if (expected[i] != actual[j]) break;
    out += actual[j];
    ++i, ++j;
  }
  out.append(actual, j, std::string::npos);
  return out;
}

bool isExpectation(const std::string& name) {
  return name == "CASES" || name == "README" || name.ends_with(".out") || name.ends_with(".err") ||
         name.ends_with(".rc") || name.find(".file.") != std::string::npos;
}

class GoldenCase : public ::testing::Test {
 public:
  GoldenCase(fs::path area, std::string name, std::string program, std::vector<std::string> args,
             std::vector<std::string> env)
      : area_(std::move(area)),
        name_(std::move(name)),
        program_(std::move(program)),
        args_(std::move(args)),
        env_(std::move(env)) {}

  void TestBody() override {
    std::string tmpl = (fs::temp_directory_path() / "golden-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path dir = fs::canonical(tmpl);
    // Inputs: every file of the area that is not an expectation.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(area_)) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), area_);
      std::string fname = rel.filename().string();
      if (isExpectation(fname)) continue;
      std::string bytes = readFile(e.path());
      if (fname.ends_with(".hex")) {
        std::string bin, error;
        ASSERT_TRUE(hexToBytes(bytes, bin, error)) << e.path() << ": " << error;
        rel.replace_filename(fname.substr(0, fname.size() - 4));
        bytes = bin;
      }
      writeFile(dir / rel, bytes);
    }
    fs::create_directories(dir / "bin");
    const fs::path built = fs::path(PROGRAM_DIR) / program_;
    ASSERT_TRUE(fs::exists(built)) << "no program " << built;
    fs::copy_file(built, dir / "bin" / program_, fs::copy_options::overwrite_existing);
    fs::permissions(dir / "bin" / program_, fs::perms::owner_all);

    Outcome o = run(dir, program_, args_, env_);
    std::string at = dir.string();
    std::string out = replaceAll(o.out, at, "@DIR@");
    std::string err = replaceAll(o.err, at, "@DIR@");

    fs::path base = area_ / name_;
    std::string expectedOut = readFile(base.string() + ".out");
    std::string expectedErr = readFile(base.string() + ".err");
    bool hasRc = false;
    std::string rcText = readFile(base.string() + ".rc", &hasRc);
    int expectedRc = hasRc ? std::atoi(rcText.c_str()) : 0;
    EXPECT_EQ(firstDifference(expectedOut, withStampsMasked(expectedOut, out)), "") << "standard output of " << name_;
    EXPECT_EQ(firstDifference(expectedErr, withStampsMasked(expectedErr, err)), "") << "standard error of " << name_;
    EXPECT_EQ(o.code, expectedRc) << "exit code of " << name_;
    // Files the run is expected to write.
    for (const fs::directory_entry& e : fs::directory_iterator(area_)) {
      std::string fname = e.path().filename().string();
      std::string prefix = name_ + ".file.";
      if (fname.rfind(prefix, 0) != 0) continue;
      std::string target = fname.substr(prefix.size());
      bool exists = false;
      std::string actual = readFile(dir / target, &exists);
      EXPECT_TRUE(exists) << name_ << " did not write " << target;
      const std::string expected = readFile(e.path());
      EXPECT_EQ(firstDifference(expected, withStampsMasked(expected, actual)), "")
          << "file " << target << " of " << name_;
    }
    if (!HasFailure()) fs::remove_all(dir);
  }

 private:
  fs::path area_;
  std::string name_;
  std::string program_;
  std::vector<std::string> args_, env_;
};

// Registers one test per line of every CASES file.
int registerGoldenCases() {
  fs::path root = fs::path(SOURCE_DIR) / "tests" / "golden";
  if (!fs::exists(root)) return 0;
  std::vector<fs::path> areas;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() == "CASES") areas.push_back(e.path().parent_path());
  std::sort(areas.begin(), areas.end());
  int count = 0;
  for (const fs::path& area : areas) {
    std::ifstream in(area / "CASES");
    std::string line;
    std::string suite = "Golden_" + fs::relative(area, root).string();
    std::replace(suite.begin(), suite.end(), '/', '_');
    while (std::getline(in, line)) {
      std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      std::string name = w[0];
      std::string program = "capview";
      std::vector<std::string> args, env;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i].rfind("env:", 0) == 0)
          env.push_back(w[i].substr(4));
        else if (w[i].rfind("program:", 0) == 0)
          program = w[i].substr(8);
        else
          args.push_back(w[i]);
      }
      ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [=]() -> ::testing::Test* { return new GoldenCase(area, name, program, args, env); });
      ++count;
    }
  }
  return count;
}

const int kRegistered = registerGoldenCases();

TEST(GoldenRunner, StampMatchesTheShapeOfATimeStampOnly) {
  const std::string expected = "@STAMP@ entry\n";
  struct Case {
    std::string actual;
    bool matches;
  };
  const Case cases[] = {
      {"05 09:07:03 entry\n", true},
      // clang-format off
      {"5 09:07:03 entry\n", false},   // a day without its leading zero
      {"05 9:07:03 entry\n", false},   // an hour without its leading zero
      {"05 09:07:03  entry\n", false}, // the text behind the stamp differs
      {"05 09:07:0", false},            // cut short
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(withStampsMasked(expected, c.actual) == expected, c.matches) << c.actual;
}

}  // namespace
}  // namespace cap::testing
