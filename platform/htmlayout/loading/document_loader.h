// Loading of documents and their resources into a window's tree, with the notifications the window's
// callback gets: for each resource load data (the callback may substitute the URL or supply the bytes), the
// process-wide data loader when it supplied nothing, data loaded before a page, include or frame is parsed;
// then document loaded for every document (inner frames first) and document complete. Includes become their
// element's content and frames hold the loaded document as their only child.
//
// A resource that neither supplies, when its URL is http or https, the engine loads itself
// (loading/network_loads.h): the request returns at once and the load completes later on the window's thread,
// when its posted message comes (data loaded with the HTTP status, then the parse, the resources and the
// notifications as for any other load). Pages may come from the network, so what a page names loads only from
// "res:", "http:" and "https:"; any other URL fails before anyone is asked.
//
// Bounds (pages may come from the network): frames nest at most k_max_frame_nesting deep and one load
// brings at most k_max_resources resources, so include and frame cycles end; nothing recurses by the input.
//
// Threading: the window's thread; the data loader is process-wide and may be set from any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

constexpr std::size_t k_max_frame_nesting = 16;
constexpr std::size_t k_max_resources = 512;

// A URL as an attribute writes it, without the blanks around it (a page may hold a placeholder overwritten
// with a shorter URL): what loads it and what finds an image by its src read it alike.
std::wstring trimmed_url(const std::wstring& text);

void set_data_loader(HL_DATA_LOADER loader, void* param);

// Loads the window's main document from bytes.
void load_main_document(view& v, std::string_view bytes, std::wstring base_url);
// Loads `url` for `e` (a frame: a document; else its content); the initiator's handlers get the data.
HLRESULT request_element_data(view& v, element& e, const std::wstring& url, UINT kind, element* initiator);
// Completes the network load that `message` of the view's window hands over; false for any other message.
bool finish_network_load(view& v, UINT message, LPARAM lparam);

}  // namespace plx::htmlayout
