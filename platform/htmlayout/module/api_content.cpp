// Exported functions: attributes, texts, HTML and the creation and placement of elements.
#include <string>

#include "platform/base/wide.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/parser/serializer.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/styles/behavior_binding.h"

using namespace plx::htmlayout;

namespace {

// Takes `e` out of its parent and its view; the parent's reference goes to the caller.
void unlink(element* e, bool deleted) {
  if (e->owner) e->owner->abandon(e, deleted);
  else if (deleted) e->deleted = true;
  if (e->parent()) e->parent()->take_child(e);
}

bool is_inside(const element* e, const element* ancestor) {
  for (const element* at = e; at; at = at->parent())
    if (at == ancestor) return true;
  return false;
}

}  // namespace

extern "C" {

HLRESULT WINAPI HTMLayoutGetAttributeCount(HELEMENT handle, UINT* count) {
  return answer(handle, count, [](element& e) { return static_cast<UINT>(e.attributes().size()); }, false);
}

HLRESULT WINAPI HTMLayoutGetNthAttribute(HELEMENT handle, UINT n, LPCSTR* name, LPCWSTR* value) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  if (n >= e->attributes().size()) return HL_BAD_PARAMETER;
  if (name) *name = e->attributes()[n].name.c_str();
  if (value) *value = e->attributes()[n].value.c_str();
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetAttributeByName(HELEMENT handle, LPCSTR name, LPCWSTR* value) {
  element* e = nullptr;
  if (!name || !value) return HL_BAD_PARAMETER;
  *value = nullptr;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  const std::wstring* have = e->find_attribute(name);
  *value = have ? have->c_str() : nullptr;
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSetAttributeByName(HELEMENT handle, LPCSTR name, LPCWSTR value) {
  element* e = nullptr;
  if (!name || !*name) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  if (value) e->set_attribute(name, value);
  else e->remove_attribute(name);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementType(HELEMENT handle, LPCSTR* tag) {
  return answer(handle, tag, [](element& e) { return e.tag().c_str(); }, false);
}

HLRESULT WINAPI HTMLayoutGetElementInnerText16(HELEMENT handle, HL_WTEXT_RECEIVER receiver, LPVOID param) {
  element* e = nullptr;
  if (!receiver) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  const std::wstring text = e->inner_text();
  receiver(text.c_str(), static_cast<UINT>(text.size()), param);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSetElementInnerText16(HELEMENT handle, LPCWSTR text, UINT length) {
  element* e = nullptr;
  if (!text && length) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  drop_content(*e);
  if (text) e->append_text(std::wstring(text, length));
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementHtmlCB(HELEMENT handle, BOOL outer, HL_BYTES_RECEIVER receiver, LPVOID param) {
  element* e = nullptr;
  if (!receiver) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e, false); r != HL_OK) return r;
  const std::string html = outer ? outer_html(*e) : inner_html(*e);
  receiver(reinterpret_cast<const BYTE*>(html.data()), static_cast<UINT>(html.size()), param);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSetElementHtml(HELEMENT handle, const BYTE* html, DWORD size, UINT where) {
  element* e = nullptr;
  if ((!html && size) || where > HL_APPEND_AT_END) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  element* holder = element::create("#fragment");
  parse_fragment(std::string_view(reinterpret_cast<const char*>(html), html ? size : 0), holder, depth_of(e));
  if (where == HL_REPLACE_CONTENT) drop_content(*e);
  const std::vector<element*> added = holder->children();
  e->move_content_from(*holder, where == HL_INSERT_AT_START);
  holder->release();
  if (e->owner)
    for (element* kid : added) e->owner->adopt(kid);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutCreateElement(LPCSTR tag, LPCWSTR text, HELEMENT* created) {
  if (!tag || !*tag || !created) return HL_BAD_PARAMETER;
  element* e = element::create(tag);
  if (text) e->append_text(text);
  *created = to_handle(e);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutCloneElement(HELEMENT handle, HELEMENT* clone) {
  return answer(handle, clone, [](element& e) { return to_handle(e.clone()); }, false);
}

HLRESULT WINAPI HTMLayoutInsertElement(HELEMENT handle, HELEMENT parent_handle, UINT index) {
  element* e = nullptr;
  element* parent = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (const HLRESULT r = check_element(parent_handle, parent); r != HL_OK) return r;
  // No cycles, no moving a document's root, and no deeper tree than the parser would build.
  if (is_inside(parent, e) || (e->owner && e->owner->root() == e) ||
      depth_of(parent) + height_of(e) >= k_max_depth)
    return HL_BAD_PARAMETER;
  e->add_ref();  // the new parent's reference
  if (e->parent()) {
    unlink(e, false);
    e->release();  // the old parent's
  } else if (e->owner) {
    e->owner->abandon(e);
  }
  parent->insert_child(e, index);
  if (parent->owner) parent->owner->adopt(e);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutDetachElement(HELEMENT handle) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->parent()) return e->owner ? HL_BAD_PARAMETER : HL_OK;  // a root stays; a detached one is detached
  unlink(e, false);
  e->release();
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutDeleteElement(HELEMENT handle) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (e->owner && e->owner->root() == e) return HL_BAD_PARAMETER;
  detach_all_handlers(*e);
  if (e->deleted) return HL_OK;  // a handler deleted it on the way
  const bool held_by_parent = e->parent() != nullptr;
  unlink(e, true);
  if (held_by_parent) e->release();
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementState(HELEMENT handle, UINT* state) {
  return answer(handle, state, [](element& e) { return element_state(e); }, false);
}

HLRESULT WINAPI HTMLayoutSetElementState(HELEMENT handle, UINT bits_to_set, UINT bits_to_clear, BOOL update) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  e->state = (e->state & ~bits_to_clear) | bits_to_set;
  if (update && e->owner) update_view(*e->owner);  // else the next query or update sees the change
  return HL_OK;
}

}  // extern "C"
