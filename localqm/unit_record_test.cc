// The commit record as recovery reads it after a crash: written records
// come back whole, every cut of one and every tail a power cut can
// zero-fill is no record, and corrupt records (wrong counts, lines twice
// or missing, names that would leave their folder, unknown kinds, overlong
// names, bytes after the end line) are no record either. Each input is
// decoded from a heap copy of exactly its size, so that a read past its
// end is a sanitizer's finding.
#include "localqm/unit_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cap::localqm {
namespace {

using Kind = UnitEntry::Kind;

std::optional<UnitRecord> decode(const std::string& text) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[text.size()]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  return decodeRecord(ByteView(copy.get(), text.size()));
}

// Two lower-case hexadecimal digits a byte, as the record writes names.
std::string hexOf(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::string show(const std::optional<UnitRecord>& r) {
  if (!r) return "no record";
  std::string out = r->persistent ? "persistent" : "transient";
  for (const UnitEntry& e : r->entries)
    out += std::string(e.kind == Kind::Publish ? " P " : " G ") + hexOf(e.queue) + "/" + hexOf(e.file);
  return out;
}

// A put of one persistent message.
UnitRecord onePut() { return {true, {{Kind::Publish, "Q1", ".p00000000002a"}}}; }
const std::string kOnePut =
    "unit persistent\n"
    "P 5131 2e70303030303030303030303261\n"
    "end 1\n";

// Puts and claims on two queues, a claimed name with a space in it.
UnitRecord twoQueues() {
  return {false,
          {{Kind::Publish, "IN", ".p000000000007"},
           {Kind::Publish, "OUT", ".p000000000008"},
           {Kind::Remove, "IN", "m1"},
           {Kind::Remove, "OUT", "msg 2"}}};
}
const std::string kTwoQueues =
    "unit transient\n"
    "P 494e 2e70303030303030303030303037\n"
    "P 4f5554 2e70303030303030303030303038\n"
    "G 494e 6d31\n"
    "G 4f5554 6d73672032\n"
    "end 4\n";

// Every byte a name in a directory can hold: a file name of all of them,
// names of one newline and of one space, and queues named by them in
// pieces of 40 (each beginning with "q", as no queue's name begins with
// ".").
UnitRecord everyByte() {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '/') all += static_cast<char>(b);
  UnitRecord r{true, {{Kind::Publish, "Q", all}, {Kind::Remove, "Q", "\n"}, {Kind::Remove, "Q", " "}}};
  for (std::size_t i = 0; i < all.size(); i += 39)
    r.entries.push_back({Kind::Remove, "q" + all.substr(i, 39), all.substr(i, 39)});
  return r;
}

std::vector<UnitRecord> wellFormed() {
  return {onePut(), twoQueues(), everyByte(), UnitRecord{false, {}},
          UnitRecord{true, {{Kind::Remove, "A", std::string(255, 'x')}, {Kind::Remove, std::string(48, 'B'), "y"}}}};
}

TEST(UnitRecord, WrittenAsItsFormatSays) {
  EXPECT_EQ(encodeRecord(onePut()), kOnePut);
  EXPECT_EQ(encodeRecord(twoQueues()), kTwoQueues);
  EXPECT_EQ(encodeRecord(UnitRecord{false, {}}), "unit transient\nend 0\n");
  EXPECT_EQ(show(decode(kOnePut)), show(onePut()));
  EXPECT_EQ(show(decode(kTwoQueues)), show(twoQueues()));
}

TEST(UnitRecord, EveryByteOfANameComesBackThroughItsHexadecimal) {
  UnitRecord r = everyByte();
  std::string expected = "unit persistent\n";
  for (const UnitEntry& e : r.entries)
    expected += std::string(e.kind == Kind::Publish ? "P " : "G ") + hexOf(e.queue) + " " + hexOf(e.file) + "\n";
  expected += "end " + std::to_string(r.entries.size()) + "\n";
  EXPECT_EQ(encodeRecord(r), expected);
  for (const UnitRecord& w : wellFormed()) EXPECT_EQ(show(decode(encodeRecord(w))), show(w));
}

// What a kill or a power cut leaves of a record being written: any part of
// its bytes, or its length with the tail zero-filled. None carries a unit
// forward.
TEST(UnitRecord, NoCutOfARecordIsARecord) {
  for (const UnitRecord& w : wellFormed()) {
    const std::string text = encodeRecord(w);
    for (std::size_t n = 0; n < text.size(); ++n) {
      std::string cut = text.substr(0, n);
      EXPECT_EQ(show(decode(cut)), "no record") << "cut after " << n << " bytes of\n" << text;
      cut.resize(text.size(), '\0');
      EXPECT_EQ(show(decode(cut)), "no record") << "zeros after " << n << " bytes of\n" << text;
    }
  }
}

// Zeros past the end line are none of the record's bytes (its last one is
// the end line's newline): what was written is whole and is carried out.
TEST(UnitRecord, ZerosAfterAWholeRecordLeaveItWhole) {
  for (const UnitRecord& w : wellFormed())
    for (std::size_t zeros : {1, 2, 4095, 65536}) {
      std::string text = encodeRecord(w) + std::string(zeros, '\0');
      EXPECT_EQ(show(decode(text)), show(w)) << zeros << " zeros after\n" << encodeRecord(w);
    }
}

TEST(UnitRecord, CorruptRecordsAreNoRecord) {
  const std::string head = "unit persistent\n";
  const std::string put = "P 5131 2e70303030303030303030303261\n";  // Q1, .p00000000002a
  const std::string claim = "G 5131 6d31\n";                        // Q1, m1
  auto with = [&](const std::string& queueHex, const std::string& fileHex) {
    return head + "P " + queueHex + " " + fileHex + "\nend 1\n";
  };
  const std::string q = "5131", f = "6d31";
  struct Case {
    const char* what;
    std::string text;
  };
  // clang-format off
  const std::vector<Case> cases = {
    {"nothing",                          ""},
    {"only zeros",                       std::string(64, '\0')},
    {"no first line",                    put + "end 1\n"},
    {"a unit of an unknown kind",        "unit durable\n" + put + "end 1\n"},
    {"a first line with a space after",  "unit persistent \n" + put + "end 1\n"},
    {"the first line twice",             head + head + put + "end 1\n"},
    {"a count too high",                 head + put + "end 2\n"},
    {"a count too low",                  head + put + "end 0\n"},
    {"a count with a leading zero",      head + put + "end 01\n"},
    {"a count with a sign",              head + put + "end +1\n"},
    {"a negative count",                 head + put + "end -1\n"},
    {"a count far too high",             head + put + "end 18446744073709551617\n"},
    {"an end line without a count",      head + put + "end\n"},
    {"an end line with a space after",   head + put + "end 1 \n"},
    {"an end line in capitals",          head + put + "END 1\n"},
    {"an end line first",                head + "end 0\n" + put + "end 1\n"},
    {"a missing line",                   head + put + claim + "end 3\n"},
    {"a line twice",                     head + put + put + "end 1\n"},
    {"a line twice, counted",            head + put + put + "end 2\n"},
    {"one file as a put and a claim",    head + put + "G 5131 2e70303030303030303030303261\nend 2\n"},
    {"a queue of odd length",            with("513", f)},
    {"a file of odd length",             with(q, "6d3")},
    {"a digit that is no digit",         with("51g1", f)},
    {"capital digits",                   with(q, "6D31")},
    {"an empty queue",                   with("", f)},
    {"an empty file",                    with(q, "")},
    {"a file \"/\"",                     with(q, "2f")},
    {"a file \"a/b\"",                   with(q, "612f62")},
    {"a file \"../x\"",                  with(q, "2e2e2f78")},
    {"a file \".\"",                     with(q, "2e")},
    {"a file \"..\"",                    with(q, "2e2e")},
    {"a file \"..\" and a zero byte",    with(q, "2e2e0078")},
    {"a file with a zero byte",          with(q, "6d0031")},
    {"a queue \".\"",                    with("2e", f)},
    {"a queue \"..\"",                   with("2e2e", f)},
    {"a queue \"..\" and a zero byte",   with("2e2e0051", f)},
    {"a hidden queue",                   with("2e7731", f)},
    {"a queue \"/\"",                    with("2f", f)},
    {"a queue \"a/b\"",                  with("612f62", f)},
    {"a queue with a zero byte",         with("513100", f)},
    {"a queue of 49 bytes",              with(hexOf(std::string(49, 'Q')), f)},
    {"a file of 256 bytes",              with(q, hexOf(std::string(256, 'm')))},
    {"a line of two million digits",     with(q, std::string(2'000'000, '6'))},
    {"an unknown kind letter",           head + "X 5131 6d31\nend 1\n"},
    {"a kind letter in lower case",      head + "p 5131 6d31\nend 1\n"},
    {"two kind letters",                 head + "PG 5131 6d31\nend 1\n"},
    {"a fourth word",                    head + "P 5131 6d31 6d32\nend 1\n"},
    {"two spaces",                       head + "P 5131  6d31\nend 1\n"},
    {"a space after the names",          head + "P 5131 6d31 \nend 1\n"},
    {"lines ending in CR LF",            "unit persistent\r\n" + put + "end 1\r\n"},
    {"a zero byte for a newline",        head + "P 5131 6d31" + std::string(1, '\0') + "end 1\n"},
    {"a byte after the end line",        head + put + "end 1\nx"},
    {"a newline after the end line",     head + put + "end 1\n\n"},
    {"zeros and a byte after the end",   head + put + "end 1\n" + std::string(8, '\0') + "x"},
    {"a second record after the first",  kOnePut + kTwoQueues},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(show(decode(c.text)), "no record") << c.what;
}

}  // namespace
}  // namespace cap::localqm
