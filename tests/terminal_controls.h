// A dead letter that would take over a terminal, for the tests that run the
// programs on a pseudo-terminal, and the check that nothing of it reaches
// the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/hex_text.h"

namespace cap::testing {

// A capture file (MQMD, MQDLH, body) whose dead-letter header names the
// destination queue "ESC ] 0 ; title BEL ESC [ 2 J" (set the window title,
// clear the screen) and whose text body carries C1 controls, raw and in
// UTF-8, beside the letters "Ä ß €".
inline std::string hostileDeadLetter() {
  const std::string hex = R"(
    # MQMD, version 2
    "MD  " le32:2
    le32:0 le32:8 le32:-1 le32:0       # Report, MsgType, Expiry, Feedback
    le32:546 le32:1208 "MQDEAD  "      # Encoding, CodedCharSetId, Format
    le32:0 le32:1                      # Priority, Persistence
    "DLQMSG-HOSTILE-000000001"         # MsgId
    00*24 le32:0                       # CorrelId, BackoutCount
    20*48 "QM1" 20*45                  # ReplyToQ, ReplyToQMgr
    "mqm" 20*9 00*32 20*32             # UserIdentifier, AccountingToken, ApplIdentityData
    le32:7 "QM1 dead-letter handler" 20*5
    "20261215" "08151200" 20*4         # PutDate, PutTime, ApplOriginData
    00*24 le32:1 le32:0 le32:0 le32:-1 # GroupId, MsgSeqNumber, Offset, MsgFlags, OriginalLength
    # MQDLH
    "DLH " le32:1 le32:2085
    1b "]0;title" 07 1b "[2J" 20*34    # DestQName: an OSC and a CSI
    "QM1" 20*45                        # DestQMgrName
    le32:546 le32:1208 "MQSTR   " le32:6
    "feeder" 20*22 "20261215" "08150000"
    # The body: a CSI in UTF-8 (C2 9B), raw CSI and DCS, then letters
    "Order " c2 9b "2J " 9b "1m " 90 "q " c3 84 " " c3 9f " " e2 82 ac
  )";
  std::string bytes, error;
  hexToBytes(hex, bytes, error);
  return bytes;
}

// How a terminal shows hostileDeadLetter(): its dead-letter line, and its
// body in a UTF-8 locale and in another one, every control as "?".
inline const std::string kHostileDeadLetterLineShown =
    "Dead-letter reason 2085 MQRC_UNKNOWN_OBJECT_NAME: destination queue ?]0;title??[2J at queue manager QM1\n";
inline std::string hostileBodyShown(bool utf8) {
  return utf8 ? "Order ??2J ?1m ?q \xc3\x84 \xc3\x9f \xe2\x82\xac" : "Order \xc2?2J ?1m ?q \xc3? \xc3? \xe2?\xac";
}

// The first control a terminal would obey in `shown`, or "" when there is
// none: a C0 control other than TAB and LF, DEL, and a C1 control (in a
// UTF-8 locale U+0080-U+009F or a byte 0x80-0x9F outside a well-formed
// sequence; in another locale any byte 0x80-0x9F).
inline std::string firstControl(const std::string& shown, bool utf8) {
  const auto at = [&](std::size_t i) -> std::uint8_t {
    return i < shown.size() ? static_cast<std::uint8_t>(shown[i]) : 0;
  };
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::uint8_t b = at(i);
    const std::string where = " at byte " + std::to_string(i);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7f) return "C0/DEL" + where;
    if (b < 0x80) continue;
    if (!utf8) {
      if (b <= 0x9f) return "C1" + where;
      continue;
    }
    // The sequences these tests expect: two and three bytes.
    std::size_t n = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe1 && b <= 0xef ? 3 : 0;
    for (std::size_t k = 1; k < n; ++k)
      if (at(i + k) < 0x80 || at(i + k) > 0xbf) n = 0;
    if (n == 2 && b == 0xc2 && at(i + 1) <= 0x9f) return "C1 in UTF-8" + where;
    if (n == 0 && b <= 0x9f) return "C1" + where;
    if (n > 0) i += n - 1;
  }
  return "";
}

}  // namespace cap::testing
