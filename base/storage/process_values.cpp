#include "base/storage/process_values.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "base/storage/process_heap_allocator.h"
#include "base/storage/typed_values.h"

namespace plx::storage {

namespace {

const char* name_of(const process_value_node* node) { return node->name ? node->name : ""; }

int height_of(const process_value_node* node) { return node ? node->height : 0; }

void update_height(process_value_node* node) {
  node->height = 1 + std::max(height_of(node->left), height_of(node->right));
}

void set_child(process_value_node*& link, process_value_node* child, process_value_node* parent) {
  link = child;
  if (child) child->parent = parent;
}

// Rotations return the new root of the subtree; the caller re-links it to the old root's parent.
process_value_node* rotate_left(process_value_node* node) {
  process_value_node* pivot = node->right;
  set_child(node->right, pivot->left, node);
  pivot->parent = node->parent;
  set_child(pivot->left, node, pivot);
  update_height(node);
  update_height(pivot);
  return pivot;
}

process_value_node* rotate_right(process_value_node* node) {
  process_value_node* pivot = node->left;
  set_child(node->left, pivot->right, node);
  pivot->parent = node->parent;
  set_child(pivot->right, node, pivot);
  update_height(node);
  update_height(pivot);
  return pivot;
}

process_value_node* rebalance(process_value_node* node) {
  update_height(node);
  const int balance = height_of(node->right) - height_of(node->left);
  if (balance > 1) {
    if (height_of(node->right->left) > height_of(node->right->right)) {
      node->right = rotate_right(node->right);
    }
    return rotate_left(node);
  }
  if (balance < -1) {
    if (height_of(node->left->right) > height_of(node->left->left)) {
      node->left = rotate_left(node->left);
    }
    return rotate_right(node);
  }
  return node;
}

process_value_node* new_node(process_local_storage& storage, const char* name, process_value_node* parent,
                             ProcessValue&& value) {
  const ProcessHeapAllocator allocator(storage.heap);
  const std::size_t length = std::strlen(name);
  auto* text = static_cast<char*>(allocator.Allocate(length + 1));
  std::memcpy(text, name, length + 1);
  void* memory;
  try {
    memory = allocator.Allocate(sizeof(process_value_node));
  } catch (...) {
    allocator.Free(text);
    throw;
  }
  auto* node = new (memory) process_value_node{};
  node->parent = parent;
  node->name_heap = allocator.heap();
  node->name = text;
  node->value = std::move(value);
  return node;
}

// Inserts below `link`; returns what the name held before. Heights are fixed on the way back up.
ProcessValue insert(process_local_storage& storage, process_value_node*& link, process_value_node* parent,
                    const char* name, ProcessValue& value) {
  process_value_node* node = link;
  if (!node) {
    link = new_node(storage, name, parent, std::move(value));
    ++storage.count;
    return ProcessValue();
  }
  ProcessValue previous;
  const int order = std::strcmp(name_of(node), name);
  if (order < 0) {
    previous = insert(storage, node->right, node, name, value);
  } else if (order > 0) {
    previous = insert(storage, node->left, node, name, value);
  } else {
    previous = node->value;  // copies the type name before the node's own is freed
    node->value = std::move(value);
    return previous;
  }
  link = rebalance(node);
  return previous;
}

}  // namespace

const ProcessValue& FindProcessValue(const char* name, const char* type_name) {
  process_local_storage& storage = get_process_local_storage();
  const process_value_node* node = storage.root;
  while (node) {
    const int order = std::strcmp(name_of(node), name);
    if (order < 0) {
      node = node->right;
    } else if (order > 0) {
      node = node->left;
    } else {
      if (node->value.has_type_name() && std::strcmp(node->value.type_name(), type_name) != 0) {
        throw std::bad_cast();
      }
      return node->value;
    }
  }
  return storage.empty_value;
}

ProcessValue StoreProcessValue(const char* name, ProcessValue value) {
  FindProcessValue(name, value.type_name());
  process_local_storage& storage = get_process_local_storage();
  return insert(storage, storage.root, nullptr, name, value);
}

void SetProcessFlag(const char* name, const bool& flag) { write_process_value<bool>(name, flag); }

}  // namespace plx::storage
