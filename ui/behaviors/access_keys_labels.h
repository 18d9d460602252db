// The parts of the access-key hints that read the page: the candidates of a window (its root's document, then
// each frame's document), the ones that get no key, the label beside which a candidate's cap is drawn and the
// text its key is chosen from, the choice of the key, and where a candidate's cap moves from its label.
//
// Thread safety: the GUI thread of the window that holds the elements.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/htmlayout.h"

namespace plx::ui::access_keys {

// The characters a key can be: 'A' to 'Z', then '0' to '9'.
class UsedKeys {
 public:
  bool Usable(wchar_t c) const;
  void Use(wchar_t c);

 private:
  std::array<bool, 36> used_{};
};

// The documents' roots of the frames in `root`'s document, in document order (a frame not loaded has none).
std::vector<HELEMENT> FrameDocuments(HELEMENT root);
// The candidates under `root`, then under each frame's document.
std::vector<HELEMENT> Candidates(HELEMENT root);
// Progress bars, sliders, drop-down buttons, list rows and controls marked "no_access_key".
bool Excluded(HELEMENT candidate);

struct Label {
  HELEMENT element = nullptr;
  std::wstring text;  // empty when the label has no string
};
std::optional<Label> FindLabel(HELEMENT candidate);

// The key from the upper-cased text: a word's first character, then any character, then the first unused
// one; 0 when all 36 are used.
wchar_t ChooseKey(const std::wstring& text, const UsedKeys& used);

// How far the cap moves from its place under the label, by the candidate's kind.
POINT CapMove(HELEMENT candidate);

}  // namespace plx::ui::access_keys
