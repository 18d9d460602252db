// Steps 6, 4 and 3: the address columns of the delay-load, import and export tables.
#include <algorithm>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

struct MinMax {
  std::uint32_t min = UINT32_MAX;
  std::uint32_t max = 0;
  void Add(std::uint32_t value) {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  bool Exists() const { return min != 0 && max >= min; }
};

TableSpan SpanOf(const ImageValues& v, const MinMax& rvas) {
  if (!rvas.Exists()) return {};
  return {RvaToOffset(v, rvas.min).offset, rvas.max - rvas.min};
}

void ThunkColumn(const ImageBytes& image, FieldCoder& coder, const TableSpan& span, bool wide, bool ordinals) {
  if (wide) {
    if (span.length < 16) return;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < span.length / 8; ++i) coder.Thunk64(sum, image.At(span.offset + 8ull * i, 8), ordinals);
  } else {
    if (span.length < 8) return;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < span.length / 4; ++i) coder.Thunk32(sum, image.At(span.offset + 4ull * i, 4), ordinals);
  }
}

void PlainColumn(const ImageBytes& image, FieldCoder& coder, const TableSpan& span, bool wide) {
  if (wide) {
    if (span.length < 16) return;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < span.length / 8; ++i) coder.Sum64(sum, image.At(span.offset + 8ull * i, 8));
  } else if (span.length >= 8) {
    std::uint32_t sum = 0;
    SumColumn32(image, coder, span.offset, span.length / 4, 4, sum);
  }
}

}  // namespace

void DecodeTableSpans(FilterContext& context, FieldCoder& coder, TableSpan* spans, int count,
                      std::uint32_t protected_start, std::uint32_t protected_end, std::uint32_t ordinal_mask) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  for (int i = 0; i < count; ++i) {
    TableSpan& s = spans[i];
    if (s.length == 0) continue;
    bool drop = s.offset < v.headers_end || s.offset % 4 != 0 || s.offset >= image.size() ||
                s.length > image.size() - s.offset ||
                Overlaps(s.offset, s.length, protected_start, protected_end - std::min(protected_start, protected_end));
    for (int j = 0; j < i && !drop; ++j) {
      drop = spans[j].length != 0 && Overlaps(s.offset, s.length, spans[j].offset, spans[j].length);
    }
    if (drop) s.length = 0;
  }
  const bool wide = v.Is64Bit();
  for (int i = 0; i < count; ++i) {
    if (spans[i].length == 0) continue;
    if (context.options & kThunkColumns) {
      ThunkColumn(image, coder, spans[i], wide, (ordinal_mask >> i) & 1);
    } else {
      PlainColumn(image, coder, spans[i], wide);
    }
  }
}

void DelayImportStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const DataDirectory& directory = v.Dir(kDelayImportDirectory);
  const std::uint64_t d = RvaToOffset(v, directory.rva).offset;
  if (d < v.headers_end || d >= image.size() || image.size() - d < 32 || image.size() - d < directory.size) return;
  MinMax addresses, names, unloads;
  std::uint64_t q = d;
  for (; q + 32 <= d + directory.size; q += 32) {
    const std::uint32_t name = image.Le32(q + 4);
    const std::uint32_t address_table = image.Le32(q + 12);
    const std::uint32_t name_table = image.Le32(q + 16);
    if (name == 0 || (address_table == 0 && name_table == 0)) break;
    addresses.Add(address_table);
    names.Add(name_table);
    unloads.Add(image.Le32(q + 24));
  }
  const MinMax* rvas[3] = {&addresses, &names, &unloads};
  TableSpan spans[3];
  for (int i = 0; i < 3; ++i) {
    spans[i] = SpanOf(v, *rvas[i]);
    if (spans[i].length == 0) continue;
    const std::uint32_t start = rvas[i]->min;
    const bool listed = context.has_slot_list &&
                        std::find(context.slot_list.begin(), context.slot_list.end() - 1, start) != context.slot_list.end() - 1;
    if (context.OverlapsRelocations(start, spans[i].length) || listed) spans[i] = {};
  }
  DecodeTableSpans(context, coder, spans, 3, static_cast<std::uint32_t>(d),
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(q + 32, UINT32_MAX)), 2);
}

void ImportStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const DataDirectory& directory = v.Dir(kImportDirectory);
  const std::uint64_t at = RvaToOffset(v, directory.rva).offset;
  if (at < v.headers_end || at >= image.size() || image.size() - at < 20 || image.size() - at < directory.size) return;
  MinMax lookups, addresses;
  std::uint64_t q = at;
  for (; q + 20 <= at + directory.size; q += 20) {
    const std::uint32_t lookup = image.Le32(q);
    const std::uint32_t name = image.Le32(q + 12);
    const std::uint32_t address = image.Le32(q + 16);
    if (name == 0 || (lookup == 0 && address == 0)) break;
    lookups.Add(lookup);
    addresses.Add(address);
  }
  const std::uint64_t protected_end = std::min<std::uint64_t>(q + 20, UINT32_MAX);
  TableSpan lookup = SpanOf(v, lookups);
  TableSpan address = SpanOf(v, addresses);
  const DataDirectory& iat = v.Dir(kIatDirectory);
  if (lookups.Exists() && addresses.Exists() && lookup.length == address.length && iat.rva != 0 && iat.size != 0 &&
      iat.size > lookup.length && (iat.rva == lookups.min || iat.rva == addresses.min)) {
    lookup.length = address.length = iat.size;
  }
  TableSpan spans[2];
  if ((context.options & kImportLookup) && lookups.Exists()) spans[0] = lookup;
  if ((context.options & kImportAddresses) && addresses.Exists()) {
    const bool placed = address.offset >= v.headers_end && address.offset % 4 == 0 && address.offset < image.size() &&
                        address.length <= image.size() - address.offset &&
                        !Overlaps(address.offset, address.length, at, protected_end - at) &&
                        !(lookups.Exists() && Overlaps(address.offset, address.length, lookup.offset, lookup.length));
    if ((context.options & kLenient) || placed) spans[1] = address;
  }
  DecodeTableSpans(context, coder, spans, 2, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(protected_end), 3);
}

void ExportStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const std::uint64_t e = RvaToOffset(v, v.Dir(kExportDirectory).rva).offset;
  if (e < v.headers_end || e >= image.size() || image.size() - e < 40) return;
  const std::uint32_t function_count = image.Le32(e + 20);
  const std::uint32_t name_count = image.Le32(e + 24);
  const std::uint64_t functions = RvaToOffset(v, image.Le32(e + 28)).offset;
  const std::uint64_t names = RvaToOffset(v, image.Le32(e + 32)).offset;
  const std::uint64_t names_length = 4ull * name_count;
  const std::uint64_t functions_length = 4ull * function_count;
  auto placed = [&](std::uint64_t offset, std::uint32_t count, std::uint64_t length) {
    return offset >= v.headers_end && count != 0 && image.Fits(offset, length) && !Overlaps(offset, length, e, 40) &&
           length >= 8;
  };
  std::uint32_t sum = 0;
  if ((context.options & kExportNames) && placed(names, name_count, names_length)) {
    SumColumn32(image, coder, names, name_count, 4, sum);
  }
  sum = 0;
  if ((context.options & kExportAddresses) && placed(functions, function_count, functions_length) &&
      !(names != 0 && Overlaps(functions, functions_length, names, names_length))) {
    SumColumn32(image, coder, functions, function_count, 4, sum);
  }
}

}  // namespace plx::mervik::exefilter
