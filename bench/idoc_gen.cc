// Writes an IDoc capture file of a given number of data records for the
// IDoc benchmark: an EDI_DC40 control record of type CAPBENCH1, one header
// segment, then items (E2EDP01006) each followed by one object
// identification (E2EDP19001), every data record a 30-byte ICI_DD40 header
// and 1000 bytes of segment data.
//
//   idoc_gen RECORDS OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string pad(const std::string& s, std::size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string control() {
  std::string c = pad("EDI_DC40", 10) + "800" + pad("1", 16) + "740 " + "30" + "2" + "   " + pad("CAPBENCH1", 30);
  return pad(c, 524);
}

std::string record(const std::string& segment, const std::string& data) { return pad(segment, 30) + pad(data, 1000); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: idoc_gen RECORDS OUTPUT\n");
    return 2;
  }
  long records = std::atol(argv[1]);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || records < 1) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::string body = control() + record("E2EDK01005", "000EURNB  " + pad("4500099999", 35));
  for (long i = 1; i < records; ++i) {
    long item = (i + 1) / 2;
    char pos[16];
    std::snprintf(pos, sizeof pos, "%06ld", item % 1000000);
    if (i % 2 == 1)
      body += record("E2EDP01006", std::string(pos) + "001  " + pad("12.000", 15) + "PCE" + pad("0.99", 15));
    else
      body += record("E2EDP19001", "001" + pad("MAT-" + std::string(pos), 35) + "Benchmark material");
    if (body.size() > (1u << 20)) {
      std::fwrite(body.data(), 1, body.size(), out);
      body.clear();
    }
  }
  std::fwrite(body.data(), 1, body.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
