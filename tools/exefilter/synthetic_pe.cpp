#include "tools/exefilter/synthetic_pe.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace plx::exetransform {

namespace {

// Layout: headers, then the sections back to back (file offset = RVA - kRvaToFile).
constexpr std::uint32_t kHeaders = 0x400;
constexpr std::uint32_t kRvaToFile = 0x1000 - kHeaders;
constexpr std::uint32_t kImageSize = 0xA000;
constexpr std::uint32_t kPeOffset = 0x80;

struct SectionSpec {
  const char* name;
  std::uint32_t rva, size, characteristics;
};
constexpr SectionSpec kSections[] = {
    {".text", 0x1000, 0x2000, 0x60000020}, {".rdata", 0x3000, 0x3000, 0x40000040},
    {".pdata", 0x6000, 0x1000, 0x40000040}, {".data", 0x7000, 0x1000, 0xC0000040},
    {".rsrc", 0x8000, 0x1000, 0x40000040}, {".reloc", 0x9000, 0x1000, 0x42000040},
};

class Builder {
 public:
  Builder(std::uint16_t machine, std::uint32_t seed) : machine_(machine), random_(seed * 2654435761u + 12345) {
    wide_ = machine == 0x8664 || machine == 0x0200 || machine == 0xAA64;
    base_ = wide_ ? 0x140000000ull : 0x400000ull;
    pe_.bytes.assign(kImageSize - kRvaToFile, 0);
  }

  SyntheticPe Build() {
    Headers();
    Code();
    Imports();
    DelayImports();
    Exports();
    LoadConfig();
    if (machine_ == 0x8664 || machine_ == 0x0200) X64Exceptions();
    if (machine_ == 0xAA64 || machine_ == 0x01C4) Arm64Exceptions();
    Data();
    Resources();
    Relocations();
    return std::move(pe_);
  }

 private:
  std::uint32_t Next() { return random_ = random_ * 1103515245u + 12345u, random_ >> 8; }
  std::uint32_t Off(std::uint32_t rva) const { return rva - kRvaToFile; }
  void Put8(std::uint32_t off, std::uint8_t v) { pe_.bytes.at(off) = v; }
  void Put16(std::uint32_t off, std::uint16_t v) { Put8(off, std::uint8_t(v)), Put8(off + 1, std::uint8_t(v >> 8)); }
  void Put32(std::uint32_t off, std::uint32_t v) { Put16(off, std::uint16_t(v)), Put16(off + 2, std::uint16_t(v >> 16)); }
  void Put64(std::uint32_t off, std::uint64_t v) { Put32(off, std::uint32_t(v)), Put32(off + 4, std::uint32_t(v >> 32)); }
  void PutPtr(std::uint32_t off, std::uint64_t v) { wide_ ? Put64(off, v) : Put32(off, std::uint32_t(v)); }
  std::uint32_t Ptr() const { return wide_ ? 8 : 4; }
  void Text(std::uint32_t off, const char* text) { std::memcpy(pe_.bytes.data() + off, text, std::strlen(text)); }
  void Region(const std::string& name, std::uint32_t rva, std::uint32_t length) { pe_.regions[name] = {Off(rva), length}; }
  void Directory(int index, std::uint32_t rva, std::uint32_t size) {
    const std::uint32_t at = kPeOffset + 24 + (wide_ ? 112 : 96) + 8 * index;
    Put32(at, rva);
    Put32(at + 4, size);
  }

  void Headers() {
    Put16(0, 0x5A4D);
    Put32(60, kPeOffset);
    Put32(kPeOffset, 0x00004550);
    const std::uint32_t file = kPeOffset + 4;
    const std::uint16_t optional_size = wide_ ? 240 : 224;
    Put16(file, machine_);
    Put16(file + 2, std::uint16_t(std::size(kSections)));
    Put16(file + 16, optional_size);
    Put16(file + 18, wide_ ? 0x0022 : 0x0102);
    const std::uint32_t opt = file + 20;
    Put16(opt, wide_ ? 0x20B : 0x10B);
    Put32(opt + 16, 0x1000);  // entry point
    Put32(opt + 20, 0x1000);  // base of code
    if (wide_) Put64(opt + 24, base_); else Put32(opt + 28, std::uint32_t(base_));
    Put32(opt + 32, 0x1000);
    Put32(opt + 36, 0x200);
    Put32(opt + 56, kImageSize);
    Put32(opt + 60, kHeaders);
    Put16(opt + 68, 2);
    Put32(opt + (wide_ ? 108 : 92), 16);
    std::uint32_t at = opt + optional_size;
    for (const SectionSpec& s : kSections) {
      Text(at, s.name);
      Put32(at + 8, s.size);
      Put32(at + 12, s.rva);
      Put32(at + 16, s.size);
      Put32(at + 20, Off(s.rva));
      Put32(at + 36, s.characteristics);
      at += 40;
    }
  }

  void Code() {
    for (std::uint32_t off = Off(0x1000); off < Off(0x3000); ++off) Put8(off, std::uint8_t(Next()));
    Region("code", 0x1000, 0x2000);
    for (std::uint32_t rva = 0x1000, i = 0; rva + 32 <= 0x3000; rva += 32, ++i) {
      if (machine_ == 0x014C) X86Instruction(rva, i);
      if (machine_ == 0x8664) X64Instruction(rva, i);
      if (machine_ == 0xAA64) Arm64Instructions(rva, i);
    }
  }

  std::uint32_t NearDisplacement(std::uint32_t i) {
    const std::int32_t d = std::int32_t(Next() % 0x4000) - 0x2000 + std::int32_t(i);
    return std::uint32_t(d);
  }

  void X86Instruction(std::uint32_t rva, std::uint32_t i) {
    const std::uint32_t o = Off(rva);
    const std::uint32_t target = std::uint32_t(base_) + 0x1000 + (Next() % 0x6F00 & ~3u);
    switch (i % 8) {
      case 0: Put8(o, 0xE8), Put32(o + 1, NearDisplacement(i)); break;
      case 1: Put8(o, 0xFF), Put8(o + 1, 0x15), Put32(o + 2, target), slots_.push_back(rva + 2); break;
      case 2: Put8(o, 0x68), Put32(o + 1, target), slots_.push_back(rva + 1); break;
      case 3: Put8(o, 0x8B), Put8(o + 1, 0x05), Put32(o + 2, target), slots_.push_back(rva + 2); break;
      case 4: Put8(o, 0x8D), Put8(o + 1, 0x0D), Put32(o + 2, target), slots_.push_back(rva + 2); break;
      case 5: Put8(o, 0xE8), Put32(o + 1, 0x12000000); break;  // far: not coded
      case 6: Put8(o, 0x89), Put8(o + 1, 0x05), Put32(o + 2, target); break;  // absolute, not relocated
      default: Put8(o, 0xE8), Put32(o + 1, 0xFFFFF000 | (Next() & 0xFFF)); break;
    }
  }

  void X64Instruction(std::uint32_t rva, std::uint32_t i) {
    const std::uint32_t o = Off(rva);
    const std::uint32_t d = NearDisplacement(i);
    switch (i % 10) {
      case 0: Put8(o, 0xE8), Put32(o + 1, d); break;
      case 1: Put8(o, 0xFF), Put8(o + 1, 0x15), Put32(o + 2, d); break;
      case 2: Put8(o, 0x48), Put8(o + 1, 0x8B), Put8(o + 2, 0x05), Put32(o + 3, d); break;
      case 3: Put8(o, 0x48), Put8(o + 1, 0x8D), Put8(o + 2, 0x0D), Put32(o + 3, d); break;
      case 4: Put8(o, 0x80), Put8(o + 1, 0x3D), Put32(o + 2, d), Put8(o + 6, 1); break;
      case 5: Put8(o, 0x0F), Put8(o + 1, 0xB6), Put8(o + 2, 0x05), Put32(o + 3, d); break;
      case 6: Put8(o, 0x48), Put8(o + 1, 0x3B), Put8(o + 2, 0x05), Put32(o + 3, d); break;
      case 7: Put8(o, 0x48), Put8(o + 1, 0xFF), Put8(o + 2, 0x25), Put32(o + 3, d); break;
      case 8: Put8(o, 0xC7), Put8(o + 1, 0x05), Put32(o + 2, d), Put32(o + 6, 7); break;
      default: Put8(o, 0x0F), Put8(o + 1, 0x44), Put8(o + 2, 0x05), Put32(o + 3, d); break;
    }
  }

  void Arm64Instructions(std::uint32_t rva, std::uint32_t i) {
    const std::uint32_t o = Off(rva);
    const std::uint32_t branch = std::uint32_t(std::int32_t(Next() % 0x800) - 0x400);
    Put32(o, 0x94000000 | (branch & 0x3FFFFFF));  // BL
    // ADRP x1 to a page of the image, then ADD and LDRs based on x1.
    const std::uint32_t page = (0x3000 + (Next() % 0x5000)) >> 12;
    const std::uint32_t delta = (page - (rva >> 12)) & 0x1FFFFF;
    Put32(o + 4, 0x90000001 | (delta & 3) << 29 | (delta >> 2) << 5);
    Put32(o + 8, 0x91000021 | (Next() & 0xFFF) << 10);
    Put32(o + 12, 0xB9400022 | (Next() & 0xFFF) << 10);
    if (i % 3 == 0) Put32(o + 16, 0xF9400023 | (Next() & 0xFFF) << 10);
  }

  void Imports() {
    // Descriptors at 0x3000; lookup tables at 0x3040 and 0x3060, address tables at 0x3080 and 0x30A0.
    const std::uint64_t ordinal = wide_ ? 0x8000000000000005ull : 0x80000005ull;
    const std::uint64_t a[] = {0x3100, 0x3110, ordinal, 0};
    const std::uint64_t b[] = {0x3120, 0x3130, 0};
    for (int t = 0; t < 2; ++t) {
      const std::uint32_t lookup = 0x3040 + 0x20 * t;
      const std::uint32_t address = 0x3080 + 0x20 * t;
      const std::uint64_t* values = t == 0 ? a : b;
      const int count = t == 0 ? 4 : 3;
      for (int i = 0; i < count; ++i) {
        PutPtr(Off(lookup + Ptr() * i), values[i]);
        PutPtr(Off(address + Ptr() * i), values[i]);
      }
      const std::uint32_t d = Off(0x3000 + 20 * t);
      Put32(d, lookup);
      Put32(d + 12, 0x3180 + 0x10 * t);
      Put32(d + 16, address);
    }
    for (std::uint32_t h = 0x3100; h < 0x3160; h += 0x10) Text(Off(h + 2), "Function");
    Text(Off(0x3180), "a.dll");
    Text(Off(0x3190), "b.dll");
    Directory(1, 0x3000, 60);
    Directory(12, 0x3080, 0x40);
    Region("imports", 0x3040, 0x80);
  }

  void DelayImports() {
    for (int t = 0; t < 2; ++t) {
      const std::uint32_t d = Off(0x3200 + 32 * t);
      const std::uint32_t address = 0x32A0 + 0x20 * t, names = 0x32E0 + 0x20 * t, unload = 0x3320 + 0x20 * t;
      Put32(d, 1);
      Put32(d + 4, 0x33A0 + 0x10 * t);
      Put32(d + 8, 0x7F00 + 8 * t);
      Put32(d + 12, address);
      Put32(d + 16, names);
      Put32(d + 24, unload);
      for (int i = 0; i < 2; ++i) {
        const std::uint64_t thunk = base_ + 0x1F00 + 0x10 * (2 * t + i);
        PutPtr(Off(address + Ptr() * i), thunk);
        PutPtr(Off(unload + Ptr() * i), thunk);
        PutPtr(Off(names + Ptr() * i), 0x3140 + 0x8 * i);
      }
    }
    Text(Off(0x33A0), "c.dll");
    Text(Off(0x33B0), "d.dll");
    Directory(13, 0x3200, 96);
    Region("delay imports", 0x32A0, 0xA0);
  }

  void Exports() {
    const std::uint32_t e = Off(0x3400);
    Put32(e + 12, 0x3480);
    Put32(e + 16, 1);
    Put32(e + 20, 4);
    Put32(e + 24, 3);
    Put32(e + 28, 0x3440);
    Put32(e + 32, 0x3450);
    Put32(e + 36, 0x3460);
    const std::uint32_t functions[] = {0x1010, 0x1100, 0x1200, 0x1800};
    for (int i = 0; i < 4; ++i) Put32(Off(0x3440 + 4 * i), functions[i]);
    for (int i = 0; i < 3; ++i) {
      Put32(Off(0x3450 + 4 * i), 0x3490 + 0x10 * i);
      Put16(Off(0x3460 + 2 * i), std::uint16_t(i));
      Text(Off(0x3490 + 0x10 * i), "Export");
    }
    Text(Off(0x3480), "t.dll");
    Directory(0, 0x3400, 0x100);
    Region("exports", 0x3440, 0x1C);
  }

  void LoadConfig() {
    const std::uint32_t c = Off(0x3500);
    // Guard tables of 5-byte entries (one extra byte each).
    const std::uint32_t function_rvas[] = {0x1010, 0x1100, 0x1200, 0x1800};
    for (int i = 0; i < 4; ++i) Put32(Off(0x3640 + 5 * i), function_rvas[i]), Put8(Off(0x3640 + 5 * i + 4), 1);
    for (int i = 0; i < 2; ++i) Put32(Off(0x3680 + 5 * i), 0x1300 + 0x40 * i);
    if (wide_) {
      Put32(c, 0x100);
      Put64(c + 128, base_ + 0x3640), Put64(c + 136, 4);
      Put32(c + 144, 0x10000500);
      Put64(c + 176, base_ + 0x3680), Put64(c + 184, 2);
    } else {
      Put32(c, 0x80);
      Put32(c + 64, std::uint32_t(base_) + 0x3600), Put32(c + 68, 4);
      const std::uint32_t handlers[] = {0x1300, 0x1310, 0x1400, 0x1500};
      for (int i = 0; i < 4; ++i) Put32(Off(0x3600 + 4 * i), handlers[i]);
      Region("safe handlers", 0x3600, 16);
      Put32(c + 80, std::uint32_t(base_) + 0x3640), Put32(c + 84, 4);
      Put32(c + 88, 0x10000500);
      Put32(c + 112, std::uint32_t(base_) + 0x3680), Put32(c + 116, 2);
    }
    Directory(10, 0x3500, wide_ ? 0x100 : 0x80);
    Region("guard tables", 0x3640, 0x50);
  }

  void X64Exceptions() {
    const std::uint32_t blocks[] = {0x3800, 0x3900, 0x3940, 0x3980, 0x39C0, 0x3A00};
    // Block 0: two codes, no handler.
    Put8(Off(0x3800), 0x01), Put8(Off(0x3801), 4), Put8(Off(0x3802), 2);
    // Blocks 1 and 2: the C++ frame handler with their function information.
    Put8(Off(0x3900), 0x09), Put8(Off(0x3902), 1), Put32(Off(0x3908), 0x1A00), Put32(Off(0x390C), 0x3B00);
    Put8(Off(0x3940), 0x19), Put32(Off(0x3944), 0x1A00), Put32(Off(0x3948), 0x3B40);
    // Block 3: a scope table of three records.
    Put8(Off(0x3980), 0x0A), Put32(Off(0x3984), 0x1A40), Put32(Off(0x3988), 3);
    const std::uint32_t records[3][4] = {{0x1100, 0x1120, 1, 0x1130}, {0x1140, 0x1160, 0x1A80, 0x1170},
                                         {0x1180, 0x1190, 0x1AC0, 0}};
    for (int r = 0; r < 3; ++r)
      for (int f = 0; f < 4; ++f) Put32(Off(0x398C + 16 * r + 4 * f), records[r][f]);
    // Block 4: chained to a function entry.
    Put8(Off(0x39C0), 0x21), Put8(Off(0x39C2), 2), Put32(Off(0x39C8), 0x1200), Put32(Off(0x39CC), 0x1280),
        Put32(Off(0x39D0), 0x3800);
    Put8(Off(0x3A00), 0x01);
    pe_.handler_kinds = {{0x1A00, 1}, {0x1A40, 2}};
    // Function information: unwind map, try-block map, IP-to-state map, handler array between blocks 0 and 1.
    const std::uint32_t fi = Off(0x3B00);
    Put32(fi, 0x19930522), Put32(fi + 4, 3), Put32(fi + 8, 0x3810), Put32(fi + 12, 1), Put32(fi + 16, 0x3830),
        Put32(fi + 20, 4), Put32(fi + 24, 0x3850);
    Put32(Off(0x3B40), 0x19930522);
    const std::uint32_t actions[] = {0x1600, 0x1610, 0};
    for (int i = 0; i < 3; ++i) Put32(Off(0x3810 + 8 * i), std::uint32_t(i - 1)), Put32(Off(0x3814 + 8 * i), actions[i]);
    Put32(Off(0x3834), 1), Put32(Off(0x3838), 2), Put32(Off(0x383C), 2), Put32(Off(0x3840), 0x3880);
    for (int i = 0; i < 4; ++i) Put32(Off(0x3850 + 8 * i), 0x1010 + 0x10 * i), Put32(Off(0x3854 + 8 * i), std::uint32_t(i - 1));
    for (int i = 0; i < 2; ++i) Put32(Off(0x3880 + 20 * i + 4), 0x3160), Put32(Off(0x3880 + 20 * i + 12), 0x1700 + 0x10 * i);
    Region("eh tables", 0x3810, 0x98);
    Region("unwind data", 0x3800, 0x240);
    // Function entries; the last one shares block 0.
    const std::uint32_t entries[7][3] = {{0x1000, 0x1050, blocks[0]}, {0x1050, 0x10A0, blocks[1]},
                                         {0x10A0, 0x1100, blocks[2]}, {0x1100, 0x1200, blocks[3]},
                                         {0x1200, 0x1280, blocks[4]}, {0x1280, 0x1300, blocks[5]},
                                         {0x1300, 0x1380, blocks[0]}};
    for (int i = 0; i < 7; ++i)
      for (int f = 0; f < 3; ++f) Put32(Off(0x6000 + 12 * i + 4 * f), entries[i][f]);
    Directory(3, 0x6000, 7 * 12);
    Region("exception entries", 0x6000, 7 * 12);
  }

  void Arm64Exceptions() {
    // Block 0: one epilog, one code word, handler at word 3. Block 1: extended header, E set, handler at word 4.
    const std::uint32_t one_epilog_one_code = machine_ == 0xAA64 ? (1u << 22 | 1u << 27) : (1u << 23 | 1u << 28);
    Put32(Off(0x3800), 0x10 | 1u << 20 | one_epilog_one_code), Put32(Off(0x380C), 0x1A00);
    Put32(Off(0x3840), 0x20 | 1u << 20 | 1u << 21), Put32(Off(0x3844), 1 | 2u << 16), Put32(Off(0x3850), 0x1A40);
    Put32(Off(0x3880), 0x30);  // no exception data
    Region("unwind data", 0x3800, 0x100);
    const std::uint32_t entries[5][2] = {{0x1000, 0x3800}, {0x1040, 0x00A00011}, {0x1080, 0x3840}, {0x10C0, 0x3880},
                                         {0x1100, 0x38C0}};
    for (int i = 0; i < 5; ++i) Put32(Off(0x6000 + 8 * i), entries[i][0]), Put32(Off(0x6004 + 8 * i), entries[i][1]);
    Directory(3, 0x6000, 40);
    Region("exception entries", 0x6000, 40);
  }

  void Data() {
    for (std::uint32_t rva = 0x7000; rva < 0x7800; rva += Ptr()) {
      if (Next() % 3 == 0) {
        PutPtr(Off(rva), Next() % 0x100);
        continue;
      }
      PutPtr(Off(rva), base_ + 0x1000 + (Next() % 0x6F00 & ~3u));
      slots_.push_back(rva);
    }
    Region("data", 0x7000, 0x800);
  }

  void Resources() {
    const std::uint32_t r = Off(0x8000);
    auto dir = [&](std::uint32_t at, std::uint16_t named, std::uint16_t ids) {
      Put16(r + at + 12, named);
      Put16(r + at + 14, ids);
    };
    auto entry = [&](std::uint32_t at, std::uint32_t name, std::uint32_t offset) {
      Put32(r + at, name);
      Put32(r + at + 4, offset);
    };
    dir(0x00, 1, 1);
    entry(0x10, 0x80000200, 0x80000020);
    entry(0x18, 3, 0x80000038);
    dir(0x20, 1, 0), entry(0x30, 0x80000220, 0x80000050);
    dir(0x38, 0, 1), entry(0x48, 1, 0x80000068);
    dir(0x50, 0, 1), entry(0x60, 0x409, 0x80);
    dir(0x68, 0, 1), entry(0x78, 0x409, 0x90);
    Put32(r + 0x80, 0x8300), Put32(r + 0x84, 16);
    Put32(r + 0x90, 0x8310), Put32(r + 0x94, 16);
    Put16(r + 0x200, 5), Text(r + 0x202, "I\0C\0O\0N\0S");
    Put16(r + 0x220, 3), Text(r + 0x222, "A\0P\0P");
    Directory(2, 0x8000, 0x400);
    Region("resources", 0x8000, 0xA0);
  }

  void Relocations() {
    std::sort(slots_.begin(), slots_.end());
    const std::uint16_t type = wide_ ? 10 : 3;
    std::uint32_t at = Off(0x9000);
    for (std::size_t i = 0; i < slots_.size();) {
      const std::uint32_t page = slots_[i] & ~0xFFFu;
      std::vector<std::uint16_t> entries;
      for (; i < slots_.size() && (slots_[i] & ~0xFFFu) == page; ++i) entries.push_back(std::uint16_t(type << 12 | (slots_[i] & 0xFFF)));
      if (entries.size() % 2) entries.push_back(0);
      Put32(at, page);
      Put32(at + 4, std::uint32_t(8 + 2 * entries.size()));
      for (std::size_t e = 0; e < entries.size(); ++e) Put16(at + 8 + std::uint32_t(2 * e), entries[e]);
      at += std::uint32_t(8 + 2 * entries.size());
    }
    const std::uint32_t size = at - Off(0x9000);
    if (size > 0x1000) throw std::logic_error("relocations overflow their section");
    Directory(5, 0x9000, size);
    Region("relocations", 0x9000, size);
  }

  std::uint16_t machine_;
  std::uint32_t random_;
  bool wide_;
  std::uint64_t base_;
  std::vector<std::uint32_t> slots_;
  SyntheticPe pe_;
};

}  // namespace

HandlerKinds SyntheticPe::Kinds() const {
  return [kinds = handler_kinds](std::uint32_t rva) {
    const auto found = kinds.find(rva);
    return found == kinds.end() ? 0 : found->second;
  };
}

bool SyntheticPe::Changed(const std::vector<std::uint8_t>& other, const std::string& region) const {
  const auto [offset, length] = regions.at(region);
  return !std::equal(bytes.begin() + offset, bytes.begin() + offset + length, other.begin() + offset);
}

SyntheticPe BuildSyntheticPe(std::uint16_t machine, std::uint32_t seed) { return Builder(machine, seed).Build(); }

}  // namespace plx::exetransform
