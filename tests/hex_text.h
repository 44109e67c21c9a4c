// Annotated hex: the readable form of binary test inputs.
//
//   # a comment runs to the end of the line
//   4d 44 20 20        bytes as hexadecimal pairs (spaces optional: 4d442020)
//   20*45              one byte repeated 45 times
//   "RFH "             text; escapes \" \\ \n \r \t \0 \xNN
//   "ab"*3             text repeated
//   le32:284           a 32-bit integer, little-endian (also be32:, le16:)
//   f64:12.5           a little-endian IEEE double
#pragma once

#include <string>

namespace cap::testing {

// Converts annotated hex to bytes. On a syntax error returns false and puts
// the reason in `error`.
bool hexToBytes(const std::string& text, std::string& bytes, std::string& error);

}  // namespace cap::testing
