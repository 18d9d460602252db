#include "remote/kyrn/registry/object_instances.h"

#include "remote/kyrn/registry/kyrn_error.h"

namespace plx::kyrn {

namespace {

const framework::product_installed::factory& DefaultProductInstalledFactory() {
  static const framework::product_installed::factory made;
  return made;
}

}  // namespace

ObjectInstances::ObjectInstances(const ObjectInstancesConfig& config)
    : settings_module_(config.settings ? nullptr : settings::AcquireSettingsModule()),
      settings_(config.settings ? config.settings : settings_module_.get()),
      task_scheduler_(*this),
      ini_file_(*this),
      seven_zip_(*this),
      files_(config.files_factory ? config.files_factory->Create() : files::CFilesWrapper::Factory().Create()),
      local_encryption_(std::make_unique<framework::local_encryption::LocalEncryption>()),
      branding_lib_(*this, config.identity),
      product_installed_(*this, config.product_installed_factory ? *config.product_installed_factory
                                                                 : DefaultProductInstalledFactory()),
      lumic_(*this),
      lumic_stand_in_(config.lumic),
      data_provider_(*this),
      product_info_(*this),
      verifier_(*this),
      file_cache_(*this),
      application_storage_(*this, ProductInstanceType::Application),
      installer_storage_(*this, ProductInstanceType::Installer),
      http_(*this),
      download_service_(*this),
      suite_support_impl_(*this),
      suite_support_(config.suite_support ? config.suite_support : &suite_support_impl_),
      product_instance_impl_(*this),
      product_instance_(config.product_instance ? config.product_instance : &product_instance_impl_),
      paths_(*this),
      internal_settings_(*this) {}

ObjectInstances::~ObjectInstances() = default;

}  // namespace plx::kyrn
