// The calling thread's stack range from the host thread's attributes.
#include "platform/processes/threads/stack_limits.h"

#include <pthread.h>

void WINAPI GetCurrentThreadStackLimits(ULONG_PTR* low, ULONG_PTR* high) {
  void* base = nullptr;
  std::size_t size = 0;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
  }
  if (low) *low = reinterpret_cast<ULONG_PTR>(base);
  if (high) *high = reinterpret_cast<ULONG_PTR>(base) + size;
}
