// hex2bin: converts an annotated hex file to the bytes it describes.
//   hex2bin INPUT.hex OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/hex_text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hex2bin INPUT.hex OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string bytes, error;
  if (!cap::testing::hexToBytes(text.str(), bytes, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << bytes;
  return out ? 0 : 1;
}
