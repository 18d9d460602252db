// The payloads of the settings module's events on the bus, as the serialization framework carries them: the
// empty event tuple (for "app.settings.ServerReady"), the announce tuple (the path texts of announced change
// handlers) and the change-value tuple (a changed property's path text and its new value). Each is a data
// holder under its registered name with its binary form: wide texts as a u32 count of UTF-16 units and the
// units, lists with a u32 count, the value as its u32 kind index and the alternative.
//
// Threading: holders follow the framework's rules; registration once per process from any thread.
#pragma once

#include <memory>
#include <string>
#include <tuple>

#include "framework/serialization/data.h"
#include "framework/serialization/data_holder.h"
#include "settings/values/value.h"

namespace plx::settings {

using EmptyEventTuple = std::tuple<>;
using AnnounceTuple = std::tuple<settings_lite::WStringList>;
using ChangeValueTuple = std::tuple<std::wstring, settings_lite::ValueVariant>;

inline constexpr const char* k_empty_event_type = "class std::tuple<>";
inline constexpr const char* k_announce_type =
    "class std::tuple<class std::vector<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,"
    "class std::allocator<wchar_t> >,class std::allocator<class std::basic_string<wchar_t,"
    "struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > > > >";
inline constexpr const char* k_change_value_type =
    "class std::tuple<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >,"
    "class std::variant<struct std::monostate,bool,int,__int64,unsigned int,unsigned __int64,"
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,"
    "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >,"
    "class std::vector<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >,"
    "class std::allocator<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> > > >,"
    "class std::vector<enum std::byte,class std::allocator<enum std::byte> > > >";

// Registers the three holders with the binary serialization module, once per process.
void EnsureEventPayloadsRegistered();

// A new holder of the tuple's registered type, or null when the type is not registered.
std::shared_ptr<serialization::IDataHolder> MakeEmptyEventPayload();
std::shared_ptr<serialization::IDataHolder> MakeAnnouncePayload(const settings_lite::WStringList& paths);
std::shared_ptr<serialization::IDataHolder> MakeChangeValuePayload(const std::wstring& path,
                                                                   const settings_lite::Value& value);

// The tuple out of a received holder; null for an empty holder or another type.
const AnnounceTuple* ReadAnnouncePayload(const std::shared_ptr<const serialization::IDataHolder>& holder);
const ChangeValueTuple* ReadChangeValuePayload(const std::shared_ptr<const serialization::IDataHolder>& holder);

}  // namespace plx::settings

namespace plx::serialization {
template <>
struct readable_type_name<settings::EmptyEventTuple> {
  static constexpr const char* value = settings::k_empty_event_type;
};
template <>
struct readable_type_name<settings::AnnounceTuple> {
  static constexpr const char* value = settings::k_announce_type;
};
template <>
struct readable_type_name<settings::ChangeValueTuple> {
  static constexpr const char* value = settings::k_change_value_type;
};
}  // namespace plx::serialization
