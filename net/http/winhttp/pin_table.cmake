# Writes the pin table of the certificate pinning (a C++ source defining plx::net::BuiltInPinnedRootDigests)
# from the pin lines of a key file.
#   cmake -DKEY_FILE=<key file> -DOUTPUT=<source> -P pin_table.cmake
# A pin line is "pin N SHA256": N from 1 to 4, each once, and the SHA-256 of a root certificate's DER form in
# 64 hexadecimal digits (either case; the table holds lower case). Other lines belong to the key table.
cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "key file ${KEY_FILE}: ${message}")
endfunction()

if(NOT EXISTS "${KEY_FILE}")
  fail("not found")
endif()
file(STRINGS "${KEY_FILE}" lines)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(NOT line MATCHES "^pin[ \t]")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 3)
    fail("\"${line}\": a pin line is pin N SHA256")
  endif()
  list(GET fields 1 number)
  list(GET fields 2 digest)
  if(NOT number MATCHES "^[1-4]$")
    fail("\"${number}\" is not a pin number from 1 to 4")
  endif()
  if(DEFINED pin_${number})
    fail("pin ${number} appears twice")
  endif()
  string(TOLOWER "${digest}" digest)
  if(NOT digest MATCHES "^[0-9a-f]+$")
    fail("pin ${number}: \"${digest}\" is not hexadecimal")
  endif()
  string(LENGTH "${digest}" digits)
  if(NOT digits EQUAL 64)
    fail("pin ${number}: a SHA-256 has 64 hexadecimal digits, not ${digits}")
  endif()
  set(pin_${number} "${digest}")
endforeach()

set(entries "")
foreach(number RANGE 1 4)
  if(NOT DEFINED pin_${number})
    fail("pin ${number} is missing")
  endif()
  string(APPEND entries "      \"${pin_${number}}\",\n")
endforeach()

set(source "// Generated from ${KEY_FILE} by pin_table.cmake; do not edit.
#include <string>
#include <vector>

namespace plx::net {

std::vector<std::string> BuiltInPinnedRootDigests() {
  return {
${entries}  };
}

}  // namespace plx::net
")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
