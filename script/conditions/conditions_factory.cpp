/*
 * Maps each element name to a creator function and makes a fresh, unloaded condition for a name on
 * request. The constructor enters the base kinds; a derived factory's constructor runs after it,
 * so a registration there replaces the entry of the same name. Create only looks up and calls the
 * creator, and the caller must then call Load. Kinds built on ConditionNotFactory use a factory a
 * second time, because their Load asks the context's factory for the positive kind.
 */
#include "script/conditions/conditions_factory.h"

#include "framework/exceptions/exceptions.h"
#include "script/conditions/engine_state_conditions.h"
#include "script/conditions/expression_conditions.h"
#include "script/conditions/logical_conditions.h"
#include "script/conditions/resources/file_conditions.h"
#include "script/conditions/resources/machine_conditions.h"
#include "script/conditions/resources/value_conditions.h"
#include "script/conditions/system/hardware_conditions.h"
#include "script/conditions/system/os_conditions.h"

namespace plx::repository {

ConditionsFactory::ConditionsFactory() {
  Register<ConditionAnd>();
  Register<ConditionOr>();
  Register<ConditionNot>();
  Register<ConditionFor>();
  Register<ConditionBoolean>();
  Register<ConditionExpression>();
  // From here to ConditionIsNotGroupBlacklisted the positive kinds are not registered in this
  // constructor. Creating such a negation works, but its Load looks up the positive name, for
  // example "is-operation", and raises the "no parser" error unless a derived factory has added
  // it.
  Register<ConditionIsNotOperation>();
  Register<ConditionIsNotMode>();
  Register<ConditionNotCommandLineParameter>();
  Register<ConditionIsNotCurrentEdition>();
  Register<ConditionIsNotInstalledEdition>();
  Register<ConditionIsNotGroupSelected>();
  Register<ConditionIsNotGroupBlacklisted>();
  Register<ConditionCompareIsLess>();
  Register<ConditionCompareIsGreater>();
  Register<ConditionCompareIsEqual>();
  Register<ConditionCompareIsNotEqual>();
  // The negation on the next line finds this entry by name when it loads, so dropping this one
  // would break both. Their order does not matter.
  Register<ConditionIsRebootNeeded>();
  Register<ConditionIsNotRebootNeeded>();
  Register<ConditionOsPlatform>();
  Register<ConditionOsVersion>();
  Register<ConditionOsVersionMin>();
  Register<ConditionOsVersionMax>();
  Register<ConditionIsOsFlag>();
  Register<ConditionIsNotOsFlag>();
  Register<ConditionIsOsLanguage>();
  Register<ConditionIsNotOsLanguage>();
  Register<ConditionIsProductLanguage>();
  Register<ConditionIsNotProductLanguage>();
  Register<ConditionOsFileSystem>();
  Register<ConditionHasProcessorFeatures>();
  Register<ConditionHasNotProcessorFeatures>();
  Register<ConditionSystemDiskSsd>();
  Register<ConditionIsCompilation>();
  Register<ConditionIsNotCompilation>();
  Register<ConditionIsBrand>();
  Register<ConditionIsNotBrand>();
  Register<ConditionFileExists>();
  Register<ConditionFileDoesNotExist>();
  Register<ConditionFileVersion>();
  Register<ConditionFileVersionMin>();
  Register<ConditionFileVersionMax>();
  Register<ConditionRegistryValueExists>();
  Register<ConditionRegistryValueDoesNotExist>();
  Register<ConditionIniValueExists>();
  Register<ConditionIniValueDoesNotExist>();
  Register<ConditionJsonHasValue>();
  Register<ConditionJsonHasNotValue>();
  Register<ConditionDeviceExists>();
  Register<ConditionDeviceDoesNotExist>();
  Register<ConditionServiceExists>();
  Register<ConditionServiceDoesNotExist>();
  Register<ConditionIsServiceRunning>();
  Register<ConditionIsNotServiceRunning>();
  Register<ConditionIsProcessRunning>();
  Register<ConditionIsNotProcessRunning>();
  Register<ConditionIsVavovoravActiveInWsc>();
  Register<ConditionIsNotVavovoravActiveInWsc>();
}

std::shared_ptr<ICondition> ConditionsFactory::Create(const std::wstring& name) const {
  // Uses find because operator[] would insert a null creator for an unknown name, and is not
  // available in a const method.
  const auto found = creators_.find(name);
  if (found == creators_.end()) {
    throw exceptions::error(exceptions::error_formatted, -1, L"ConditionsFactory: no parser was found for '{}' condition!",
                            name);
  }
  return found->second();
}

}  // namespace plx::repository
