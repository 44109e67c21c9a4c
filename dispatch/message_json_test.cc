#include "dispatch/message_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dispatch/queue_stats.h"
#include "mq/mq_headers.h"
#include "mq/put_time.h"
#include "tests/hex_text.h"
#include "tests/sample_reports.h"
#include "tests/test_files.h"

namespace cap {
namespace {

using nlohmann::json;

std::filesystem::path sample(const char* name) { return std::filesystem::path(SOURCE_DIR) / "samples" / name; }

// The JSON line of a capture file's bytes: a descriptor when the file
// begins "MD  " and holds one, then the body in a buffer of exactly its
// length.
std::string jsonOfCapture(const std::string& name, const std::string& bytes,
                          std::optional<std::int32_t> convert = std::nullopt) {
  const bool hasDescriptor = bytes.size() >= kMqmdLength && bytes.compare(0, 4, "MD  ") == 0;
  const Mqmd md = descriptorFrom(ByteView::of(bytes));
  std::vector<std::uint8_t> body(bytes.begin() + (hasDescriptor ? kMqmdLength : 0), bytes.end());
  std::string line;
  appendMessageJson(line, &name, hasDescriptor ? &md : nullptr, ByteView(body.data(), body.size()), convert);
  return line;
}

// One line, ending in a line end and holding no other; parsed by a real
// JSON parser (which also rejects text that is not UTF-8); the members every
// object has, each of its type.
json parseLine(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  json o = json::parse(line);  // throws on anything that is not JSON
  EXPECT_TRUE(o.is_object());
  EXPECT_TRUE(o["file"].is_string() || o["file"].is_null());
  EXPECT_TRUE(o["length"].is_number_integer());
  EXPECT_TRUE(o["MQMD"].is_object() || o["MQMD"].is_null());
  EXPECT_TRUE(o["headers"].is_array());
  for (const json& h : o["headers"]) {
    EXPECT_TRUE(h["header"].is_string());
    EXPECT_TRUE(h["StrucId"].is_string());
    EXPECT_TRUE(h["Version"].is_number_integer());
  }
  EXPECT_TRUE(o["kind"].is_string());
  EXPECT_TRUE(o["summary"].is_array());
  EXPECT_TRUE(o["preview"].is_string() || o["preview"].is_null());
  return o;
}

TEST(MessageJson, PutTimes) {
  struct Case {
    const char* date;
    const char* time;
    const char* iso;  // null: no date
  } cases[] = {
      {"20011231", "23595999", "2001-12-31T23:59:59.99Z"},
      {"19700101", "00000000", "1970-01-01T00:00:00.00Z"},
      {"20240229", "12000000", "2024-02-29T12:00:00.00Z"},
      {"20000229", "00000001", "2000-02-29T00:00:00.01Z"},
      {"19691231", "23595999", "1969-12-31T23:59:59.99Z"},
      {"21000229", "00000000", nullptr},  // 2100 is no leap year
      {"20230229", "00000000", nullptr},
      {"20011301", "00000000", nullptr},
      {"20011200", "00000000", nullptr},
      {"20011231", "24000000", nullptr},
      {"20011231", "23600000", nullptr},
      {"20011231", "23596000", nullptr},
      {"2001123 ", "00000000", nullptr},
      {"        ", "        ", nullptr},
      {"20011231", "1200000", nullptr},  // too short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    std::optional<std::int64_t> t = putTimeHundredths(ByteView::of(c.date), ByteView::of(c.time));
    if (!c.iso) {
      EXPECT_FALSE(t);
      continue;
    }
    ASSERT_TRUE(t);
    EXPECT_EQ(isoPutTime(*t), c.iso);
  }
  // Hundredths since 1970: 2001-07-02 13:45:45.12 UTC is 994081545.12 s.
  EXPECT_EQ(putTimeHundredths(ByteView::of("20010702"), ByteView::of("13454512")), 99408154512);
}

// Every sample gives one line that parses, and the fields read from the
// samples' annotated sources come out under MQ's names with their types.
TEST(MessageJson, Samples) {
  std::map<std::string, json> objects;
  for (const std::filesystem::path& p : testing::samples()) {
    SCOPED_TRACE(p.filename().string());
    const std::string line = jsonOfCapture(p.filename().string(), testing::readFile(p));
    objects[p.filename().string()] = parseLine(line);
  }
  // A dead letter: the MQDLH with its reason's name, the XML order behind.
  const json& dlq = objects["dlq_order.CAP"];
  EXPECT_EQ(dlq["length"], 847 - 364);
  EXPECT_EQ(dlq["MQMD"]["Format"], "MQDEAD  ");
  EXPECT_EQ(dlq["MQMD"]["Persistence"], 1);
  EXPECT_EQ(dlq["MQMD"]["Expiry"], -1);
  EXPECT_EQ(dlq["MQMD"]["PutDateTime"], "2026-12-15T08:15:12.00Z");
  EXPECT_FALSE(dlq["MQMD"].contains("PutDate"));
  EXPECT_FALSE(dlq["MQMD"].contains("PutTime"));
  EXPECT_EQ(dlq["MQMD"]["MsgId"], "444c514d53472d32303236313231352d3030303030303031");  // "DLQMSG-20261215-00000001"
  ASSERT_EQ(dlq["headers"].size(), 1u);
  const json& dlh = dlq["headers"][0];
  EXPECT_EQ(dlh["header"], "MQDLH");
  EXPECT_EQ(dlh["Reason"], 2085);
  EXPECT_EQ(dlh["ReasonName"], "MQRC_UNKNOWN_OBJECT_NAME");
  EXPECT_EQ(dlh["DestQName"], "ORDERS.IN" + std::string(39, ' '));
  EXPECT_EQ(dlh["Format"], "MQSTR   ");
  EXPECT_EQ(dlq["kind"], "XML");
  ASSERT_GE(dlq["summary"].size(), 2u);
  EXPECT_EQ(dlq["summary"][0],
            "Dead-letter reason 2085 MQRC_UNKNOWN_OBJECT_NAME: destination queue ORDERS.IN at queue manager QM1");
  EXPECT_EQ(dlq["summary"][1], "<Order type=\"web\"> PO(4711) C(jsmith)");
  EXPECT_EQ(dlq["preview"].get<std::string>().substr(0, 21), "<?xml version=\"1.0\"?>");

  // A big-endian MQRFH version 2: every integer in its own byte order.
  const json& rfh = objects["rfh_v2_bigendian.CAP"]["headers"][0];
  EXPECT_EQ(rfh["header"], "MQRFH");
  EXPECT_EQ(rfh["Version"], 2);
  EXPECT_EQ(rfh["StrucLength"], 220);
  EXPECT_EQ(rfh["Encoding"], 273);
  EXPECT_EQ(rfh["CodedCharSetId"], 1208);
  EXPECT_EQ(rfh["NameValueCCSID"], 1208);
  ASSERT_EQ(rfh["NameValueData"].size(), 3u);
  EXPECT_EQ(rfh["NameValueData"][0], "<mcd><Msd>jms_text</Msd></mcd>  ");

  // A version-1 MQRFH has no NameValueCCSID, and its string of pairs.
  const json& rfh1 = objects["rfh_v1_pairs.CAP"]["headers"][0];
  EXPECT_EQ(rfh1["Version"], 1);
  EXPECT_FALSE(rfh1.contains("NameValueCCSID"));
  EXPECT_EQ(rfh1["NameValueString"].get<std::string>().substr(0, 17), "OPT_APP_GRP SALES");

  // Behind an MQIIH: an IMS record; its blank Authenticator stays empty.
  const json& ims = objects["ims_confirm.CAP"];
  EXPECT_EQ(ims["kind"], "IMS");
  EXPECT_EQ(ims["headers"][0]["header"], "MQIIH");
  EXPECT_EQ(ims["headers"][0]["Authenticator"], "");
  EXPECT_TRUE(ims["headers"][0]["TranInstanceId"].is_string());
  EXPECT_EQ(ims["headers"][0]["TranInstanceId"].get<std::string>().size(), 32u);

  // No descriptor in the file: MQMD is null.
  EXPECT_TRUE(objects["idoc_order.CAP"]["MQMD"].is_null());
  EXPECT_EQ(objects["idoc_order.CAP"]["kind"], "IDoc");
  EXPECT_EQ(objects["base_empty.CAP"]["length"], 0);
  EXPECT_EQ(objects["base_empty.CAP"]["kind"], "unknown");
  EXPECT_EQ(objects["pos_day_log.CAP"]["kind"], "POS log");
  EXPECT_EQ(objects["ecedoc_nc.CAP"]["kind"], "ECEDOC");
}

// With --convert the kind, the summary and the preview come from the body
// in its character set, written as UTF-8: an EBCDIC (CCSID 500, as its
// MQDLH says) XML order on the dead-letter queue.
TEST(MessageJson, ConvertShowsAMainframeOrder) {
  std::string bytes, error;
  ASSERT_TRUE(testing::hexToBytes(
      testing::readFile(std::filesystem::path(SOURCE_DIR) / "tests" / "golden" / "convert" / "dlh_xml_500.cap.hex"),
      bytes, error))
      << error;
  const std::string deadLetter =
      "Dead-letter reason 2085 MQRC_UNKNOWN_OBJECT_NAME: destination queue ORDERS.IN at queue manager QM1";
  struct Case {
    std::optional<std::int32_t> convert;
    const char* kind;
    json summary;
  } cases[] = {
      {std::nullopt, "unknown", nullptr},
      {0, "XML", json::array({deadLetter, "<Order type=\"web\"> PO(12)"})},
      {500, "XML", json::array({deadLetter, "<Order type=\"web\"> PO(12)"})},
  };
  for (const Case& c : cases) {
    const json o = parseLine(jsonOfCapture("order.CAP", bytes, c.convert));
    EXPECT_EQ(o["kind"], c.kind);
    EXPECT_EQ(o["headers"][0]["header"], "MQDLH");
    EXPECT_EQ(o["headers"][0]["CodedCharSetId"], 500);
    if (c.convert) {
      EXPECT_EQ(o["summary"], c.summary);
      EXPECT_EQ(o["preview"], "<?xml version=\"1.0\"?><Order type=\"web\"><OrderNumbe");
    } else {
      EXPECT_EQ(o["summary"][0], deadLetter);
      EXPECT_EQ(o["summary"][1], "Unknown Message Type:");
    }
    // The statistics count the kind the same way.
    QueueStats stats(0);
    const Mqmd md = descriptorFrom(ByteView::of(bytes));
    stats.add("order.CAP", &md, ByteView::of(bytes).from(kMqmdLength), c.convert);
    StringSink out;
    stats.write(out);
    EXPECT_NE(out.text.find(std::string("Kind\n      1  ") + c.kind + "\n"), std::string::npos) << out.text;
  }
}

// A converted body whose summary is cut by a byte count inside a
// character: the cut character shows as "?" and the line stays UTF-8.
TEST(MessageJson, ASummaryCutInsideACharacterStaysUtf8) {
  const std::string body = std::string(49, 'a') + "\xc3\xa9 more text";
  const json o = parseLine(jsonOfCapture("utf8.CAP", body, 1208));
  EXPECT_EQ(o["summary"], json::array({"Unknown Message Type:", std::string(49, 'a') + "?"}));
  EXPECT_EQ(o["preview"], std::string(49, 'a'));
}

// Credentials never leave: the shopper's password and challenge answer, the
// R/3 password of an MQSAPH, the point-of-sale log's password bytes, an
// MQIIH Authenticator that is set.
TEST(MessageJson, CredentialsAreMasked) {
  struct Case {
    const char* sample;
    std::string secret;
  } cases[] = {
      {"ecedoc_nc.CAP", "tiger7"},
      {"ecedoc_nc.CAP", "Rex"},
      {"idoc_order_saph.CAP", "init1234"},
      {"pos_day_log.CAP", "\x4b\x7a\x31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string line = jsonOfCapture(c.sample, testing::readFile(sample(c.sample)));
    const std::string text = json::parse(line).dump();
    EXPECT_EQ(text.find(c.secret), std::string::npos);
    EXPECT_EQ(line.find(c.secret), std::string::npos);
  }
  // An MQIIH whose Authenticator is set, in front of an inventory record.
  std::string body = testing::readFile(sample("ims_confirm.CAP")).substr(kMqmdLength);
  const FieldRow& auth = rowNamed(kIihRows, "Authenticator");
  body.replace(auth.offset, auth.width, "S3CRET!!");
  const std::string line = jsonOfCapture("x", body);
  EXPECT_EQ(line.find("S3CRET"), std::string::npos);
  EXPECT_EQ(json::parse(line)["headers"][0]["Authenticator"], "********");
}

// Hostile files: the samples cut, overwritten, and given forged MQ headers
// of either byte order in front. Every line parses and carries the
// descriptor and the headers.
TEST(MessageJson, HostileFilesAlwaysGiveOneValidLine) {
  std::vector<std::string> samples;
  for (const std::filesystem::path& p : testing::samples()) samples.push_back(testing::readFile(p));
  std::mt19937 random(20261216);
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  auto word = [&](std::uint32_t v, bool big) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[big ? 3 - i : i] = static_cast<char>(v >> (8 * i));
    return w;
  };
  const char* strucIds[] = {"DLH ", "XQH ", "MDE ", "RFH ", "IIH ", "SAPH", "CIH ", "<?xm", "<ECEDOC>"};
  for (int round = 0; round < 6000; ++round) {
    std::string bytes = samples[pick(samples.size())];
    const bool descriptor = bytes.size() >= kMqmdLength && bytes.compare(0, 4, "MD  ") == 0;
    const std::size_t start = descriptor ? kMqmdLength : 0;  // where the body begins
    switch (round % 4) {
      case 0:  // cut anywhere
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 1:  // bytes overwritten, most in the descriptor and the headers
        for (int k = 0; k < 8; ++k)
          if (!bytes.empty())
            bytes[pick(std::min<std::size_t>(bytes.size(), start + 600))] = static_cast<char>(random());
        break;
      default: {  // forged headers in front of the body
        std::string front;
        for (int k = 0, n = 1 + static_cast<int>(pick(3)); k < n; ++k) {
          const bool big = random() % 2;
          std::string h = strucIds[pick(std::size(strucIds))];
          h += word(static_cast<std::uint32_t>(pick(4)), big);    // Version
          h += word(static_cast<std::uint32_t>(pick(600)), big);  // a length
          for (std::size_t f = 0, m = pick(200); f < m; ++f) h += static_cast<char>(random());
          front += h;
        }
        bytes.insert(std::min(start, bytes.size()), front);
        if (round % 8 == 3) bytes.resize(pick(bytes.size() + 1));
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string line = jsonOfCapture("hostile\x1b]0;title\x07.CAP", bytes);
    json o = parseLine(line);
    if (o["MQMD"].is_object()) {
      EXPECT_EQ(o["MQMD"].size(), 29u);
      EXPECT_TRUE(o["MQMD"]["PutDateTime"].is_string() || o["MQMD"]["PutDateTime"].is_null());
    }
    if (::testing::Test::HasFailure()) break;  // one failing round tells enough
  }
}

}  // namespace
}  // namespace cap
