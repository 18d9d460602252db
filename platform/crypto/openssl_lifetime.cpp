// OpenSSL's process-wide state lives as long as the process: initialised as the platform loads, before any
// other library asks for it, and never torn down by OpenSSL's own exit handler. On Windows the other threads
// are gone when the process's exit handlers run; here a worker may still be ending and free its per-thread
// OpenSSL state while that handler frees the same state (a double free at exit, or the state reported as
// leaked).
//
// Threading: runs once, while the platform library is loaded.
#include <openssl/crypto.h>

namespace {

[[maybe_unused]] const int g_openssl_initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

}  // namespace
