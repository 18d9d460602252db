// Test library that stands for the program's own code linked as a shared library (as the test configuration
// links the folder libraries): it carries the marker that makes it part of the program that loads it.
extern "C" __attribute__((visibility("default"), used)) const char plx_program_part[] = "program part";

extern "C" __attribute__((visibility("default"))) int plx_part_library_tag() { return 9; }
