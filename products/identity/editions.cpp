#include "products/identity/editions.h"

namespace plx::branding {

namespace {

// The main brand's editions (1, 2, 3, 12, 14, 18 to 22), then the sister brand's (15 to 17).
constexpr EditionRow kEditions[] = {
    {L"antivirus", 1},  {L"internet-security", 2}, {L"premium", 3},     {L"ultimate", 12}, {L"free", 14},
    {L"free-plus", 18}, {L"pro", 19},              {L"pro-plus", 20},   {L"family", 21},   {L"family-plus", 22},
    {L"xal-free", 15},  {L"xal-pro", 16},          {L"xal-premium", 17},
};

}  // namespace

std::span<const EditionRow> EditionTable() { return kEditions; }

std::optional<std::int32_t> EditionCodeFromName(std::wstring_view name) {
  for (const EditionRow& row : kEditions) {
    if (name == row.name) return row.code;
  }
  return std::nullopt;
}

}  // namespace plx::branding
