// Test library without resources or an export table: only a plain symbol.
extern "C" __attribute__((visibility("default"))) int plx_plain_module_tag() { return 5; }
