#include "platform/com/winsat.h"

#include <array>
#include <optional>
#include <string>

#include <json/json.h>

#include "platform/com/com.h"
#include "platform/com/detail/com_counted.h"
#include "platform/machine/machine.h"

const CLSID CLSID_CQueryWinSAT = {0xF3BDFAD3, 0xF276, 0x49E9, {0x9B, 0x17, 0xC4, 0x74, 0xF4, 0x8F, 0x07, 0x64}};
const IID IID_IQueryRecentWinSATAssessment = {
    0xF8AD5D1F, 0x3B47, 0x4BDC, {0x93, 0x75, 0x7C, 0x6B, 0x1D, 0xA4, 0xEC, 0xA7}};
const IID IID_IProvideWinSATResultsInfo = {
    0xF8334D5D, 0x568E, 0x4075, {0x87, 0x5F, 0x9D, 0xF3, 0x41, 0x50, 0x66, 0x40}};
const IID IID_IProvideWinSATAssessmentInfo = {
    0x0CD1C380, 0x52D3, 0x4678, {0xAC, 0x6F, 0xE9, 0x29, 0xE4, 0x80, 0xBE, 0x9E}};

namespace plx::platform::detail {

namespace {

constexpr std::array<const char*, 5> kScoreNames = {"memory", "cpu", "disk", "d3d", "graphics"};
constexpr std::array<const wchar_t*, 5> kTitles = {L"Memory", L"Processor", L"Primary hard disk",
                                                   L"Gaming graphics", L"Graphics"};

struct assessment {
  int state = WINSAT_ASSESSMENT_STATE_UNKNOWN;
  std::optional<float> rating;
  std::array<std::optional<float>, 5> scores;
};

std::optional<float> number(const Json::Value& v) {
  if (!v.isNumeric()) return std::nullopt;
  return static_cast<float>(v.asDouble());
}

class assessment_info final : public counted<IProvideWinSATAssessmentInfo> {
 public:
  assessment_info(float score, const wchar_t* title) : score_(score), title_(title) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_IProvideWinSATAssessmentInfo});
  }
  HRESULT get_Score(float* score) override {
    if (!score) return E_POINTER;
    *score = score_;
    return S_OK;
  }
  HRESULT get_Title(BSTR* title) override { return copy_text(title_, title); }
  HRESULT get_Description(BSTR* description) override { return copy_text(title_, description); }

 private:
  float score_;
  std::wstring title_;
};

class results_info final : public counted<IProvideWinSATResultsInfo> {
 public:
  explicit results_info(const assessment& a) : a_(a) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_IProvideWinSATResultsInfo});
  }
  HRESULT GetAssessmentInfo(WINSAT_ASSESSMENT_TYPE kind, IProvideWinSATAssessmentInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (kind < WINSAT_ASSESSMENT_MEMORY || kind > WINSAT_ASSESSMENT_GRAPHICS) return E_INVALIDARG;
    const auto& score = a_.scores[static_cast<std::size_t>(kind)];
    if (!score) return E_FAIL;
    *info = new assessment_info(*score, kTitles[static_cast<std::size_t>(kind)]);
    return S_OK;
  }
  HRESULT get_AssessmentState(WINSAT_ASSESSMENT_STATE* state) override {
    if (!state) return E_POINTER;
    *state = static_cast<WINSAT_ASSESSMENT_STATE>(a_.state);
    return S_OK;
  }
  HRESULT get_SystemRating(float* rating) override {
    if (!rating) return E_POINTER;
    if (!a_.rating) return E_FAIL;
    *rating = *a_.rating;
    return S_OK;
  }
  HRESULT get_RatingStateDesc(BSTR* description) override {
    return copy_text(a_.state == WINSAT_ASSESSMENT_STATE_VALID ? L"The rating is valid" : L"The rating is not valid",
                     description);
  }

 private:
  assessment a_;
};

class query_winsat final : public counted<IQueryRecentWinSATAssessment> {
 public:
  explicit query_winsat(const assessment& a) : a_(a) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_IQueryRecentWinSATAssessment});
  }
  HRESULT get_Info(IProvideWinSATResultsInfo** info) override {
    if (!info) return E_POINTER;
    *info = new results_info(a_);
    return S_OK;
  }

 private:
  assessment a_;
};

}  // namespace

HRESULT create_winsat_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!(clsid == CLSID_CQueryWinSAT)) return REGDB_E_CLASSNOTREG;
  const Json::Value& w = current_machine().profile().document["winsat"];
  if (!w.isObject()) return REGDB_E_CLASSNOTREG;
  assessment a;
  a.state = w["state"].isInt() ? w["state"].asInt() : WINSAT_ASSESSMENT_STATE_VALID;
  a.rating = number(w["system_rating"]);
  for (std::size_t i = 0; i < kScoreNames.size(); ++i) a.scores[i] = number(w[kScoreNames[i]]);
  auto* query = new query_winsat(a);
  const HRESULT hr = query->QueryInterface(iid, object);
  query->Release();
  return hr;
}

}  // namespace plx::platform::detail
