#include "framework/serialization/binary/bin_serialization_module.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_wrapper.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/register_type.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"

namespace plx::serialization {

void IBinSerializationModule::on_missing_instance() {
  throw exceptions::error("Binary Serialization Module already unloaded.");
}

namespace impl {

namespace {

// How long the module's destruction waits for the data objects of each built-in type.
constexpr DWORD k_builtin_release_wait_ms = 10000;

class data_holder final : public mi::Exportable<IDataHolder> {
 public:
  data_holder(std::shared_ptr<IData> data, std::shared_ptr<use_creator> user, HMODULE module)
      : data_(std::move(data)), user_(std::move(user)), module_(module) {}
  ~data_holder() override {
    data_.reset();
    user_.reset();
    if (module_) FreeLibrary(module_);
  }
  data_holder(const data_holder&) = delete;
  data_holder& operator=(const data_holder&) = delete;

  unsigned InterfaceVersion() const override { return IDataHolder::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::serialization::impl::data_holder"; }
  IData& GetData() const override { return *data_; }

 private:
  std::shared_ptr<IData> data_;
  std::shared_ptr<use_creator> user_;
  HMODULE module_;
};

class BinSerializationModule final : public mi::Module<IBinSerializationModule>,
                                     public std::enable_shared_from_this<BinSerializationModule> {
 public:
  static constexpr unsigned longevity = 201007;

  BinSerializationModule() {
    RegsterDataTypeForever<blob>();
    RegsterDataTypeForever<Json::Value>();
    RegsterDataTypeForever<std::string>();
    RegsterDataTypeForever<std::wstring>();
    RegsterDataTypeForever<bool>();
    RegsterDataTypeForever<char>();
    RegsterDataTypeForever<signed char>();
    RegsterDataTypeForever<short>();
    RegsterDataTypeForever<int>();
    RegsterDataTypeForever<std::int64_t>();
    RegsterDataTypeForever<unsigned char>();
    RegsterDataTypeForever<unsigned short>();
    RegsterDataTypeForever<unsigned int>();
    RegsterDataTypeForever<std::uint64_t>();
    RegsterDataTypeForever<float>();
    RegsterDataTypeForever<double>();
    RegsterDataTypeForever<long double>();
    RegsterDataTypeForever<unknown_data>();
  }
  ~BinSerializationModule() override { registrations_.clear(); }

  unsigned InterfaceVersion() const override { return IBinSerializationModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::serialization::impl::BinSerializationModule";
  }
  unsigned Longevity() const override { return longevity; }

  std::shared_ptr<tasklib::keep_registered> RegisterDataType(const std::string& type_name,
                                                             const creator_function& creator) override {
    return creators_->make_keep_creator_registered(type_name, creators_->Register(type_name, creator));
  }

  std::shared_ptr<IDataHolder> CreateData(const std::string& type_name) override {
    std::shared_ptr<use_creator> user = creators_->GetCreator(type_name);
    if (!user) return nullptr;
    std::shared_ptr<IData> data = user->Create(type_name);
    if (!data) return nullptr;
    return std::make_shared<data_holder>(std::move(data), std::move(user), nullptr);
  }

  std::shared_ptr<IDataHolder> CreateData(std::shared_ptr<IData> data, const void* module_address) override {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(module_address), &module)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "GetModuleHandleExW");
    }
    return std::make_shared<data_holder>(std::move(data), nullptr, module);
  }

 private:
  template <class T>
  void RegsterDataTypeForever() {
    const std::string name = registered_type_name<T>();
    const std::uint32_t id = creators_->Register(name, serialization_traits_impl::empty_holder_creator<T>());
    registrations_.add(creators_->make_keep_creator_registered(name, id, k_builtin_release_wait_ms));
  }

  std::shared_ptr<DataCreatorMap> creators_ = DataCreatorMap::make();
  tasklib::registrations registrations_;
};

struct module_config {
  static constexpr unsigned longevity = BinSerializationModule::longevity;
};

}  // namespace

}  // namespace impl

namespace detail::bin_ser {

std::shared_ptr<IBinSerializationModule> CreateBinSerializationModule() {
  return mi::ModuleWrapper<impl::BinSerializationModule, IBinSerializationModule, impl::module_config>::Acquire();
}

}  // namespace detail::bin_ser

std::shared_ptr<IDataHolder> MakeWstringData(const std::wstring& text) {
  std::shared_ptr<IDataHolder> holder = BinSerialization()->CreateData(wstring_data_t::registered_name);
  auto* data = holder ? DataAs<wstring_data_t>(*holder) : nullptr;
  if (!data) return nullptr;
  data->SetValue(text);
  return holder;
}

}  // namespace plx::serialization
