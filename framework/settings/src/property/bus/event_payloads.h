// The payloads of the settings module's events on the bus, as the serialization framework carries them: the
// empty event tuple (for "app.settings.ServerReady"), the announce tuple (the path texts of announced change
// handlers) and the change-value tuple (a changed property's path text and its new value). Each is a data
// holder under its registered name with its binary form: wide texts as a u32 count of UTF-16 units and the
// units, lists with a u32 count, the value as its u32 kind index and the alternative (the records'
// encodings, protocol/records.h). The three are also registered with the JSON conversion module under the
// same names (protocol/json_forms.h).
//
// Threading: holders follow the framework's rules; registration once per process from any thread (two
// threads arriving together may both register; the later creator is never used).
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "framework/serialization/holders/data.h"
#include "framework/serialization/holders/data_holder.h"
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

template <class Tuple>
concept event_payload = std::same_as<Tuple, EmptyEventTuple> || std::same_as<Tuple, AnnounceTuple> ||
                        std::same_as<Tuple, ChangeValueTuple>;

// Registers the tuple's holder with the binary serialization module and its JSON conversion, into the
// module's type registrations, once per process (a flag set after registering; not a lock).
template <event_payload Tuple>
void EnsureEventPayloadRegistered();

// The tuple's registered type name.
template <event_payload Tuple>
std::string EventPayloadTypeName();

// In `holder`, a new empty holder of the tuple made through the registry by its name; the value to fill.
// Null (and `holder` possibly set) when the registry has no such type or makes a holder of another kind:
// the caller raises data_type_not_registered.
template <event_payload Tuple>
Tuple* MakeEventPayload(std::shared_ptr<serialization::IDataHolder>& holder);

// The tuple of a received holder; nothing for an empty holder or one of another type. For the empty and
// the announce tuple a "json" holder is read too, through the tuple's JSON form (an envelope must name the
// tuple's type); its errors are raised. The change-value tuple's JSON fallback is its handler's.
template <event_payload Tuple>
std::optional<Tuple> ReadEventPayload(const std::shared_ptr<const serialization::IDataHolder>& holder);

// Ensures the registration, makes the holder, fills it and broadcasts it on the bus with an empty
// routing-parameter map; data_type_not_registered ("Event", the path) when no holder can be made.
template <event_payload Tuple>
void BroadcastEventPayload(const std::string& event_path, Tuple value);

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
