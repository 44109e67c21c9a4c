// The one way the report library touches message bytes.
//
// A ByteView is a read-only window (pointer + length) over bytes that came
// from outside: a captured message body, a header inside it, a record. Every
// read names an offset and a width and is clipped at the end of the window,
// so a formatter cannot read outside the message however wrong the lengths
// it finds in it are. A byte past the end reads as a zero byte, exactly as if
// the message were followed by zero bytes; text reads stop at the end or at
// a zero byte.
//
// MutableBytes is the same window over bytes a program holds as its own (a
// file it read, the point-of-sale record buffer), with the one write the
// point-of-sale decoder makes in its own copy of a record. Reports never
// write to a message: a header's byte order is a parameter of the reads
// (u32(off, order)), so the bytes stay as they arrived.
//
// Raw pointer arithmetic, memcpy and casts of message bytes live in this
// header only. Bounds tests are written as `off <= n && len <= n - off`,
// which cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cap {

// The byte order of the 32-bit integers of a record: MQ headers are written
// in the order of the machine that wrote them, and their readers say which.
enum class ByteOrder : std::uint8_t { Little, Big };

class ByteView {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  constexpr ByteView() = default;
  constexpr ByteView(const std::uint8_t* data, std::size_t size) : p_(data), n_(data ? size : 0) {}
  // A view over text the program made itself (a converted number, a name).
  static ByteView of(std::string_view s) { return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

  // The byte at `off`, or 0 past the end.
  std::uint8_t at(std::size_t off) const { return off < n_ ? p_[off] : 0; }

  // The bytes from `off`, at most `len` of them; empty when `off` is past
  // the end.
  ByteView sub(std::size_t off, std::size_t len = npos) const {
    if (off > n_) return ByteView(p_ + n_, 0);
    std::size_t left = n_ - off;
    return ByteView(p_ + off, len < left ? len : left);
  }
  ByteView from(std::size_t off) const { return sub(off); }

  // Whether all `len` bytes at `off` lie inside the view.
  bool has(std::size_t off, std::size_t len) const { return off <= n_ && len <= n_ - off; }

  // The bytes as characters, clipped at the end (zero bytes included).
  std::string_view chars() const { return std::string_view(reinterpret_cast<const char*>(p_), n_); }
  std::string_view chars(std::size_t off, std::size_t width) const { return sub(off, width).chars(); }

  // The bytes as a C text: up to the first zero byte or the end.
  std::string_view text() const {
    const void* z = n_ ? std::memchr(p_, 0, n_) : nullptr;
    std::size_t len = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p_) : n_;
    return std::string_view(reinterpret_cast<const char*>(p_), len);
  }
  std::string_view text(std::size_t off, std::size_t width) const { return sub(off, width).text(); }

  // Little-endian integers and doubles; bytes past the end read as zero.
  std::uint32_t u32le(std::size_t off) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | at(off + static_cast<std::size_t>(i));
    return v;
  }
  std::int32_t i32le(std::size_t off) const { return static_cast<std::int32_t>(u32le(off)); }
  std::uint32_t u32be(std::size_t off) const {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | at(off + i);
    return v;
  }
  std::int32_t i32be(std::size_t off) const { return static_cast<std::int32_t>(u32be(off)); }
  std::uint32_t u32(std::size_t off, ByteOrder order) const {
    return order == ByteOrder::Big ? u32be(off) : u32le(off);
  }
  std::int32_t i32(std::size_t off, ByteOrder order) const { return static_cast<std::int32_t>(u32(off, order)); }
  std::uint64_t u64le(std::size_t off) const {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at(off + static_cast<std::size_t>(i));
    return v;
  }
  double f64le(std::size_t off) const {
    std::uint64_t bits = u64le(off);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  bool startsWith(std::string_view s) const { return equalsAt(0, s); }
  bool equalsAt(std::size_t off, std::string_view s) const {
    return has(off, s.size()) && (s.empty() || std::memcmp(p_ + off, s.data(), s.size()) == 0);
  }

  // First position at or after `from` where `s` stands wholly inside the
  // view, or npos.
  std::size_t find(std::string_view s, std::size_t from = 0) const {
    if (s.empty()) return from <= n_ ? from : npos;
    while (from < n_ && s.size() <= n_ - from) {
      const void* hit = std::memchr(p_ + from, static_cast<unsigned char>(s[0]), n_ - from - s.size() + 1);
      if (!hit) return npos;
      std::size_t pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p_);
      if (std::memcmp(p_ + pos, s.data(), s.size()) == 0) return pos;
      from = pos + 1;
    }
    return npos;
  }
  std::size_t findByte(std::uint8_t b, std::size_t from = 0) const {
    if (from >= n_) return npos;
    const void* hit = std::memchr(p_ + from, b, n_ - from);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p_) : npos;
  }

  // Copies the view into `out` (for the few places that keep their own copy).
  void appendTo(std::string& out) const { out.append(reinterpret_cast<const char*>(p_), n_); }
  // Copies the view into a buffer of `cap` bytes; returns the count copied.
  std::size_t copyTo(std::uint8_t* dst, std::size_t cap) const {
    std::size_t k = n_ < cap ? n_ : cap;
    if (k) std::memcpy(dst, p_, k);
    return k;
  }

 private:
  const std::uint8_t* p_ = nullptr;
  std::size_t n_ = 0;
};

class MutableBytes {
 public:
  MutableBytes() = default;
  MutableBytes(std::uint8_t* data, std::size_t size) : p_(data), n_(data ? size : 0) {}

  ByteView view() const { return ByteView(p_, n_); }
  // Whatever only reads takes the bytes as a ByteView.
  operator ByteView() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::size_t size() const { return n_; }
  MutableBytes sub(std::size_t off, std::size_t len = ByteView::npos) const {
    if (off > n_) return MutableBytes(p_ + n_, 0);
    std::size_t left = n_ - off;
    return MutableBytes(p_ + off, len < left ? len : left);
  }

  void set(std::size_t off, std::uint8_t value) {
    if (off < n_) p_[off] = value;
  }

 private:
  std::uint8_t* p_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace cap
