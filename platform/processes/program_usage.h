// The usage text of one of our programs. A program that defines program_usage() answers a command line of
// "--help" alone with it on standard output and exit code 0, before its process joins a machine: asking a
// tool for its usage creates no machine folder.
//
// Thread safety: called once, before any other thread of the program exists.
#pragma once

// Defined by the program; the text ends with a line feed.
const char* program_usage();
