// The Windows Experience Index lines of the statistics report.
#include <cstdio>

#include "platform/com/winsat.h"
#include "platform/shell/shell_objects.h"
#include "telemetry/stats/facts/machine_facts.h"

namespace plx::stats {

namespace {

std::wstring Score(const wchar_t* prefix, float value) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%ls%03.1f", prefix, static_cast<double>(value));
  return text;
}

}  // namespace

HRESULT AppendWinsatScores(ReportLines& report) {
  const HRESULT initialised = CoInitialize(nullptr);
  IQueryRecentWinSATAssessment* query = nullptr;
  IProvideWinSATResultsInfo* info = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_CQueryWinSAT, nullptr, CLSCTX_INPROC_SERVER, IID_IQueryRecentWinSATAssessment,
                                reinterpret_cast<void**>(&query));
  if (SUCCEEDED(hr)) hr = query->get_Info(&info);
  WINSAT_ASSESSMENT_STATE state = WINSAT_ASSESSMENT_STATE_UNKNOWN;
  if (SUCCEEDED(hr)) hr = info->get_AssessmentState(&state);
  if (SUCCEEDED(hr) &&
      (state == WINSAT_ASSESSMENT_STATE_VALID || state == WINSAT_ASSESSMENT_STATE_INCOHERENT_WITH_HARDWARE)) {
    float rating = 0;
    hr = info->get_SystemRating(&rating);
    if (SUCCEEDED(hr)) report.push_back(Score(L"WEI_SystemRating=", rating));
    static constexpr const wchar_t* kPrefixes[] = {L"WEI_Memory=", L"WEI_Cpu=", L"WEI_Disk=", L"WEI_D3D=",
                                                   L"WEI_Graphics="};
    for (int kind = WINSAT_ASSESSMENT_MEMORY; kind <= WINSAT_ASSESSMENT_GRAPHICS; ++kind) {
      IProvideWinSATAssessmentInfo* one = nullptr;
      hr = info->GetAssessmentInfo(static_cast<WINSAT_ASSESSMENT_TYPE>(kind), &one);
      if (FAILED(hr)) continue;
      float score = 0;
      hr = one->get_Score(&score);
      if (SUCCEEDED(hr)) report.push_back(Score(kPrefixes[kind], score));
      one->Release();
    }
  }
  if (info) info->Release();
  if (query) query->Release();
  if (SUCCEEDED(initialised)) CoUninitialize();
  return hr;
}

}  // namespace plx::stats
