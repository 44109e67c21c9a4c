// MQGET with MQGMO_CONVERT through the queue manager's calls.
#include "localqm/message_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "localqm/test_session.h"
#include "mqi/mq_api.h"
#include "tests/temp_files.h"

namespace cap::localqm {
namespace {

// One handle can put, get, browse and have its depth read, so each test needs only this handle.
constexpr MQLONG kIn = MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_INQUIRE | MQOO_BROWSE;
constexpr MQLONG kLittleEndian = 0x222;
constexpr MQLONG kBigEndian = 0x111;

// "Hello", EBCDIC new line, "<a>" in CCSID 500.
const std::string kEbcdicText = "\xC8\x85\x93\x93\x96\x15\x4C\x81\x6E";

class Conversion : public ::testing::Test {
 protected:
  // The root is set and Q1's directory made before the session is created, so the session finds
  // QM1 and its queue.
  void SetUp() override {
    setenv("SIPHON_QM_ROOT", root.path().c_str(), 1);
    std::filesystem::create_directories(root.path() / "QM1" / "Q1");
    session.emplace();
    q = session->open("Q1", kIn);
    ASSERT_EQ(session->cc, MQCC_OK);
  }
  void TearDown() override {
    // The session ends before the root variable is unset, while the root it uses is still named.
    session.reset();
    unsetenv("SIPHON_QM_ROOT");
  }

  void put(const std::string& body, MQLONG ccsid, const char* format, MQLONG encoding = kLittleEndian) {
    MQMD md = mqi::defaultMd();
    md.CodedCharSetId = ccsid;
    md.Encoding = encoding;
    // Exactly 8 bytes are copied, so callers pass blank-padded names such as "MQDEAD  ".
    std::memcpy(md.Format, format, 8);
    session->put(q, body, MQPMO_NO_SYNCPOINT, &md);
    ASSERT_EQ(session->cc, MQCC_OK);
  }
  // A get that asks for `ccsid` and `encoding`.
  Got get(MQLONG ccsid, MQLONG options = MQGMO_CONVERT, MQLONG bufferLength = 1000, MQLONG encoding = kLittleEndian) {
    MQMD md = mqi::defaultMd();
    md.CodedCharSetId = ccsid;
    md.Encoding = encoding;
    // Every get adds MQGMO_NO_SYNCPOINT, so a message it takes leaves the queue at once and the
    // depth checks see it gone.
    return session->get(q, options | MQGMO_NO_SYNCPOINT, 0, bufferLength, &md);
  }

  cap::testing::TempDir root{"localqm-conversion"};
  std::optional<Session> session;
  MQHOBJ q = MQHO_UNUSABLE_HOBJ;
};

TEST_F(Conversion, AStringInEbcdicComesBackInUtf8WithTheDescriptorSayingSo) {
  // Runs once for 1208 and once for MQCCSI_Q_MGR, which resolves to the same target; each pass
  // puts a fresh message because the get takes the one before.
  for (MQLONG asked : {1208, MQCCSI_Q_MGR}) {
    put(kEbcdicText, 500, MQFMT_STRING, kBigEndian);
    Got g = get(asked);
    EXPECT_EQ(g.cc, MQCC_OK) << asked;
    EXPECT_EQ(g.rc, MQRC_NONE) << asked;
    EXPECT_EQ(g.body, "Hello\n<a>") << asked;
    EXPECT_EQ(g.length, 9) << asked;
    EXPECT_EQ(g.md.CodedCharSetId, 1208) << asked;
    EXPECT_EQ(g.md.Encoding, kLittleEndian) << asked;
  }
  // Without MQGMO_CONVERT the bytes come as they were put.
  put(kEbcdicText, 500, MQFMT_STRING);
  Got g = get(1208, MQGMO_NONE);
  EXPECT_EQ(g.cc, MQCC_OK);
  EXPECT_EQ(g.body, kEbcdicText);
  EXPECT_EQ(g.md.CodedCharSetId, 500);
}

TEST_F(Conversion, DataOfAnotherFormatComesUnconvertedWithAWarning) {
  put(kEbcdicText, 500, MQFMT_NONE);
  Got g = get(1208);
  EXPECT_EQ(g.cc, MQCC_WARNING);
  EXPECT_EQ(g.rc, MQRC_FORMAT_ERROR);
  EXPECT_EQ(g.body, kEbcdicText);
  EXPECT_EQ(g.md.CodedCharSetId, 500);
  // The warning still counts as a get: the message has left the queue.
  EXPECT_EQ(session->depth(q), 0);  // a get takes it all the same

  // Asked for in its own character set: nothing to convert.
  put(kEbcdicText, 500, MQFMT_NONE);
  // Asked for in 500 with the default encoding, which is the one it was put with, so convertOnGet
  // returns before the format check and there is no warning.
  g = get(500);
  EXPECT_EQ(g.cc, MQCC_OK);
  EXPECT_EQ(g.rc, MQRC_NONE);
  EXPECT_EQ(g.body, kEbcdicText);
}

TEST_F(Conversion, WhatCannotBeConvertedComesAsItWasPutWithItsReason) {
  struct Case {
    const char* what;
    std::string body;
    MQLONG ccsid;
    const char* format;
    MQLONG asked;
    MQLONG reason;
  } cases[] = {
      // clang-format off
      {"a dead letter",          "DLH ....",     500,  "MQDEAD  ", 1208, MQRC_FORMAT_ERROR},
      {"an MQRFH2 in front",     "RFH ....",     1208, "MQHRF2  ", 500,  MQRC_FORMAT_ERROR},
      {"an unknown source",      "abc",          4242, MQFMT_STRING, 1208, MQRC_SOURCE_CCSID_ERROR},
      {"an unknown target",      "abc",          1208, MQFMT_STRING, 4242, MQRC_TARGET_CCSID_ERROR},
      {"no UTF-8",               "a\xFF",        1208, MQFMT_STRING, 500,  MQRC_NOT_CONVERTED},
      {"no euro sign in 819",    "\xE2\x82\xAC", 1208, MQFMT_STRING, 819,  MQRC_NOT_CONVERTED},
      // clang-format on
  };
  for (const Case& k : cases) {
    put(k.body, k.ccsid, k.format);
    Got g = get(k.asked);
    EXPECT_EQ(g.cc, MQCC_WARNING) << k.what;
    EXPECT_EQ(g.rc, k.reason) << k.what;
    // Body and CCSID as put show that each failure leaves data and descriptor unconverted.
    EXPECT_EQ(g.body, k.body) << k.what;
    EXPECT_EQ(g.md.CodedCharSetId, k.ccsid) << k.what;
  }
  // All six messages are gone despite their warnings.
  EXPECT_EQ(session->depth(q), 0);
}

TEST_F(Conversion, ConvertedDataLongerThanTheBuffer) {
  // Four bytes of UTF-8 are eight of UTF-16: a buffer of six holds the
  // message but not its conversion.
  put("abcd", 1208, MQFMT_STRING);
  // A buffer of 6: the 4 stored bytes pass the first size check, the 8 converted bytes fail the
  // second, giving MQRC_CONVERTED_MSG_TOO_BIG.
  Got g = get(1200, MQGMO_CONVERT, 6);
  EXPECT_EQ(g.cc, MQCC_WARNING);
  EXPECT_EQ(g.rc, MQRC_CONVERTED_MSG_TOO_BIG);
  EXPECT_EQ(g.body, "abcd");
  EXPECT_EQ(g.md.CodedCharSetId, 1208);
  EXPECT_EQ(session->depth(q), 0);

  put("abcd", 1208, MQFMT_STRING);
  g = get(1200, MQGMO_CONVERT | MQGMO_ACCEPT_TRUNCATED_MSG, 6, kBigEndian);
  EXPECT_EQ(g.cc, MQCC_WARNING);
  EXPECT_EQ(g.rc, MQRC_TRUNCATED_MSG_ACCEPTED);
  // The length is the full converted 8 while only 6 bytes are copied: big-endian UTF-16, with a
  // zero byte before each letter.
  EXPECT_EQ(g.length, 8);
  EXPECT_EQ(g.body, std::string("\0a\0b\0c", 6));
  EXPECT_EQ(g.md.CodedCharSetId, 1200);
  EXPECT_EQ(g.md.Encoding, kBigEndian);

  // One that does not fit unconverted either stays on the queue, as without
  // conversion.
  put("abcdefgh", 1208, MQFMT_STRING);
  // Its 8 bytes exceed 6 before any conversion, so the get reports truncation without conversion
  // and the message stays.
  g = get(1200, MQGMO_CONVERT, 6);
  EXPECT_EQ(g.rc, MQRC_TRUNCATED_MSG_FAILED);
  EXPECT_EQ(session->depth(q), 1);
}

TEST_F(Conversion, ABrowseConvertsAndLeavesTheMessage) {
  put(kEbcdicText, 500, MQFMT_STRING);
  // The browse converts only the copy it returns; the plain get after it shows the stored message
  // unchanged.
  Got g = get(1208, MQGMO_CONVERT | MQGMO_BROWSE_FIRST);
  EXPECT_EQ(g.cc, MQCC_OK);
  EXPECT_EQ(g.body, "Hello\n<a>");
  // The stored message keeps its bytes and character set.
  g = get(1208, MQGMO_NONE);
  EXPECT_EQ(g.body, kEbcdicText);
  EXPECT_EQ(g.md.CodedCharSetId, 500);
}

}  // namespace
}  // namespace cap::localqm
