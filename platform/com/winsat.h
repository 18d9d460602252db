// The Windows Experience Index: the WinSAT query class and the results of the machine's most recent
// assessment, from the profile's "winsat" object (assessment state, system rating and the five scores; see
// docs/formats/machine-profile.md). A machine whose profile has no "winsat" has no such class
// (CoCreateInstance fails with REGDB_E_CLASSNOTREG), as on Windows editions without WinSAT.
//
// Thread safety: objects are independent; any thread that initialised COM. Each object reads the profile when
// it is made.
#pragma once

#include "platform/com/com_objects.h"

enum WINSAT_ASSESSMENT_STATE : int {
  WINSAT_ASSESSMENT_STATE_UNKNOWN = 0,
  WINSAT_ASSESSMENT_STATE_VALID = 1,
  WINSAT_ASSESSMENT_STATE_INCOHERENT_WITH_HARDWARE = 2,
  WINSAT_ASSESSMENT_STATE_NOT_AVAILABLE = 3,
  WINSAT_ASSESSMENT_STATE_INVALID = 4,
};

enum WINSAT_ASSESSMENT_TYPE : int {
  WINSAT_ASSESSMENT_MEMORY = 0,
  WINSAT_ASSESSMENT_CPU = 1,
  WINSAT_ASSESSMENT_DISK = 2,
  WINSAT_ASSESSMENT_D3D = 3,
  WINSAT_ASSESSMENT_GRAPHICS = 4,
};

struct IProvideWinSATAssessmentInfo : IDispatch {
  // E_POINTER without an out-parameter.
  virtual HRESULT get_Score(float* score) = 0;
  virtual HRESULT get_Title(BSTR* title) = 0;
  virtual HRESULT get_Description(BSTR* description) = 0;

 protected:
  ~IProvideWinSATAssessmentInfo() = default;
};

struct IProvideWinSATResultsInfo : IDispatch {
  // E_INVALIDARG for a kind outside 0..4; E_FAIL for a kind the assessment has no score of.
  virtual HRESULT GetAssessmentInfo(WINSAT_ASSESSMENT_TYPE kind, IProvideWinSATAssessmentInfo** info) = 0;
  virtual HRESULT get_AssessmentState(WINSAT_ASSESSMENT_STATE* state) = 0;
  // E_FAIL when the assessment has no system rating.
  virtual HRESULT get_SystemRating(float* rating) = 0;
  virtual HRESULT get_RatingStateDesc(BSTR* description) = 0;

 protected:
  ~IProvideWinSATResultsInfo() = default;
};

// The class's query of the assessment's XML document is not offered here: nothing on the machine asks for it.
struct IQueryRecentWinSATAssessment : IDispatch {
  virtual HRESULT get_Info(IProvideWinSATResultsInfo** info) = 0;

 protected:
  ~IQueryRecentWinSATAssessment() = default;
};

extern const CLSID CLSID_CQueryWinSAT;
extern const IID IID_IQueryRecentWinSATAssessment;
extern const IID IID_IProvideWinSATResultsInfo;
extern const IID IID_IProvideWinSATAssessmentInfo;

namespace plx::platform::detail {

// REGDB_E_CLASSNOTREG for any other class, and for this one on a machine without "winsat".
HRESULT create_winsat_object(const CLSID& clsid, const IID& iid, void** object);

}  // namespace plx::platform::detail
