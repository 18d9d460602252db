// Reader of DNS messages (see dns_message.h).
#include "platform/network/detail/dns_message.h"

namespace plx::platform::detail {

namespace {

class reader {
 public:
  reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool u16(std::uint16_t* v) {
    if (size_ - pos_ < 2) return false;
    *v = static_cast<std::uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t* v) {
    std::uint16_t hi, lo;
    if (!u16(&hi) || !u16(&lo)) return false;
    *v = static_cast<std::uint32_t>(hi) << 16 | lo;
    return true;
  }
  bool skip(std::size_t n) {
    if (size_ - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  // A name at the read position; the position moves past its first encoding only.
  bool name(std::string* out) {
    std::size_t at = pos_;
    bool jumped = false;
    int jumps = 0;
    out->clear();
    std::size_t length = 0;
    for (;;) {
      if (at >= size_) return false;
      const std::uint8_t label = bytes_[at];
      if ((label & 0xC0) == 0xC0) {
        if (at + 1 >= size_ || ++jumps > 64) return false;
        const std::size_t target = static_cast<std::size_t>(label & 0x3F) << 8 | bytes_[at + 1];
        if (!jumped) pos_ = at + 2;
        jumped = true;
        at = target;
        continue;
      }
      if ((label & 0xC0) != 0) return false;
      if (label == 0) {
        if (!jumped) pos_ = at + 1;
        return true;
      }
      if (at + 1 + label > size_) return false;
      length += label + 1u;
      if (length > 255) return false;
      if (!out->empty()) out->push_back('.');
      out->append(reinterpret_cast<const char*>(bytes_ + at + 1), label);
      at += 1u + label;
    }
  }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return size_ - pos_; }
  const std::uint8_t* at() const { return bytes_ + pos_; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<dns_message> parse_dns_message(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes) return std::nullopt;
  reader r(bytes, size);
  dns_message m;
  std::uint16_t flags, qd, an, ns, ar;
  if (!r.u16(&m.id) || !r.u16(&flags) || !r.u16(&qd) || !r.u16(&an) || !r.u16(&ns) || !r.u16(&ar)) return std::nullopt;
  m.response = (flags & 0x8000) != 0;
  m.rcode = static_cast<std::uint8_t>(flags & 0x0F);
  for (std::uint16_t i = 0; i < qd; ++i) {
    std::string name;
    std::uint16_t type, klass;
    if (!r.name(&name) || !r.u16(&type) || !r.u16(&klass)) return std::nullopt;
    if (i == 0) {
      m.question = name;
      m.question_type = type;
    }
  }
  for (std::uint16_t i = 0; i < an; ++i) {
    dns_record rec;
    std::uint16_t klass, length;
    if (!r.name(&rec.owner) || !r.u16(&rec.type) || !r.u16(&klass) || !r.u32(&rec.ttl) || !r.u16(&length) ||
        r.left() < length)
      return std::nullopt;
    const std::size_t end = r.pos() + length;
    if (rec.type == 1 || rec.type == 28) {
      const std::size_t want = rec.type == 1 ? 4 : 16;
      if (length != want) return std::nullopt;
      rec.address.assign(r.at(), r.at() + want);
      r.skip(want);
    } else if (rec.type == 5) {
      if (!r.name(&rec.target) || r.pos() > end) return std::nullopt;
      r.skip(end - r.pos());
    } else {
      r.skip(length);
    }
    m.answers.push_back(std::move(rec));
  }
  return m;
}

}  // namespace plx::platform::detail
