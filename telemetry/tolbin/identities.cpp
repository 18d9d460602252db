#include "telemetry/tolbin/identities.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "telemetry/tolbin/translation.h"

namespace plx::event_manager::tolbin {

namespace {

template <class Identity>
std::shared_ptr<const Identity> Checked(std::shared_ptr<const Identity> identity, void (*check)(const Identity&)) {
  if (!identity) throw exceptions::error(-1, "Event manager: empty argument.");
  check(*identity);
  return identity;
}

}  // namespace

TolbinProductIdentityImpl::TolbinProductIdentityImpl(std::shared_ptr<const IProductIdentity> identity)
    : identity_(Checked(std::move(identity), &CheckProductIdentityVersion)),
      product_(Load<ostrel::proto::Product>("tolbin::ostrel_product")),
      installation_(Load<ostrel::proto::Installation>("tolbin::ostrel_installation")),
      corvil_(Load<ostrel::proto::Corvil>("tolbin::ostrel_corvil")),
      browser_(Load<ostrel::proto::Browser>("tolbin::ostrel_browser")),
      ab_test_(Load<ostrel::proto::ABTest>("tolbin::ab_test")),
      smb_(Load<ostrel::proto::SMB>("tolbin::ostrel_smb")),
      migration_(Load<ostrel::proto::Migration>("tolbin::ostrel_migration")),
      settings_(Load<ostrel::proto::Settings>("tolbin::ostrel_settings")) {}

template <class Message>
std::shared_ptr<const Message> TolbinProductIdentityImpl::Load(const char* key) const {
  std::vector<std::uint8_t> bytes;
  if (!identity_->GetCustomData(key, bytes)) return nullptr;
  auto message = std::make_shared<Message>();
  if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return nullptr;
  return message;
}

std::int32_t TolbinProductIdentityImpl::GetProductCode() const {
  int code = 0;
  if (!identity_->GetProductCode(code)) return -1;
  return MapProductCodeByBrand(code);
}

bool TolbinProductIdentityImpl::GetEdition(std::int32_t& edition) const {
  int variant = 0;
  if (!identity_->GetProductVariant(variant)) return false;
  int code = 0;
  if (identity_->GetProductCode(code) && code == 1 && variant < 15) {
    switch (variant) {
      case 2:
        variant = 2;
        break;
      case 3:
        variant = 7;
        break;
      case 12:
        variant = 5;
        break;
      case 14:
        variant = 6;
        break;
      default:
        variant = 0;
    }
  }
  edition = variant;
  return true;
}

TolbinUserIdentityImpl::TolbinUserIdentityImpl(std::shared_ptr<const IUserIdentity> identity)
    : identity_(Checked(std::move(identity), &CheckUserIdentityVersion)) {}

}  // namespace plx::event_manager::tolbin
