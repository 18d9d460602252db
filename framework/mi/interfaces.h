// The version contracts of module interfaces and of the objects that cross module boundaries.
//
// Every module interface derives from `plx::mi::IModule` and every exported object's interface from
// `plx::mi::IExportable` (virtually) and `plx::InterfaceBase`. The slots that carry the contract are
// implemented once, by `plx::mi::Module<I>` and `plx::mi::Exportable<I>`; an implementation supplies only
// `InterfaceVersion` and `ImplementationTypeName` (its own `type_name` constant). Each interface declares its
// literal `type_name` and the `interface_version` its callers were built against.
//
// Thread safety: the version slots are constant; the constructors and destructors update the process-wide
// live-instance counters atomically.
#pragma once

namespace plx {

namespace mi {
class IModule;
class IExportable;
}  // namespace mi

template <class Kind>
class IVersionCheck;

template <>
class IVersionCheck<mi::IModule> {
 public:
  static constexpr const char* type_name = "plx::IVersionCheck<plx::mi::IModule>";
  static constexpr unsigned version_check_version = 1;

  // A one-byte process-wide object of the implementation, initialised once to 0.
  virtual const char& Marker() const = 0;
  virtual unsigned VersionCheckVersion() const = 0;
  // An address inside the code of the implementing module.
  virtual const void* ImplementationAddress() const = 0;
  virtual unsigned BaseVersion() const = 0;
  virtual unsigned InterfaceVersion() const = 0;

 protected:
  ~IVersionCheck() = default;
};

template <>
class IVersionCheck<mi::IExportable> {
 public:
  static constexpr const char* type_name = "plx::IVersionCheck<plx::mi::IExportable>";
  static constexpr unsigned version_check_version = 1;

  virtual unsigned VersionCheckVersion() const = 0;
  virtual const void* ImplementationAddress() const = 0;
  virtual unsigned BaseVersion() const = 0;
  virtual unsigned InterfaceVersion() const = 0;

 protected:
  ~IVersionCheck() = default;
};

class ModuleInterfaceBase : public IVersionCheck<mi::IModule> {
 public:
  static constexpr const char* type_name = "plx::ModuleInterfaceBase";
  static constexpr unsigned base_version = 3;

 protected:
  ~ModuleInterfaceBase() = default;
};

class InterfaceBase : public IVersionCheck<mi::IExportable> {
 public:
  static constexpr const char* type_name = "plx::InterfaceBase";
  static constexpr unsigned base_version = 2;

 protected:
  ~InterfaceBase() = default;
};

namespace mi {

// Interfaces of accessors that skip the interface-version comparison declare this as their version.
inline constexpr unsigned unchecked_interface_version = 0;

class IExportable {
 public:
  static constexpr const char* type_name = "plx::mi::IExportable";

  IExportable();
  IExportable(const IExportable&);
  IExportable& operator=(const IExportable&) = default;
  virtual ~IExportable();
  virtual unsigned ExportableVersion() const { return 1; }
  // The implementation's literal type name, for version-mismatch reports.
  virtual const char* ImplementationTypeName() const noexcept = 0;
};

class IModule : public ModuleInterfaceBase, public virtual IExportable {
 public:
  static constexpr const char* type_name = "plx::mi::IModule";
  // What an accessor does when it finds no instance: by default it hands out the empty reference.
  static void on_missing_instance() {}
};

}  // namespace mi
}  // namespace plx
