# The key table generator accepts the project's key file and refuses key files that do not match the table:
# each case changes one line of the good file and expects the build to stop with a message naming the fault.
#   cmake -DKEY_FILE=<good key file> -DSCRIPT=<key_table.cmake> -DWORK=<folder> -P key_file_checks.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${KEY_FILE}" good)
file(MAKE_DIRECTORY "${WORK}")

function(run name content expected)
  set(file "${WORK}/${name}.txt")
  file(WRITE "${file}" "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DKEY_FILE=${file} -DOUTPUT=${WORK}/${name}.cpp -P ${SCRIPT}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")  # CMake wraps its messages
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: refused: ${error}")
    endif()
  elseif(result EQUAL 0 OR NOT error MATCHES "${expected}")
    message(FATAL_ERROR "${name}: expected a failure with \"${expected}\", got ${result}: ${error}")
  endif()
endfunction()

run(good "${good}" "")
file(READ "${WORK}/good.cpp" source)
string(REGEX MATCHALL "\n    {" records "${source}")
list(LENGTH records count)
if(NOT count EQUAL 28)
  message(FATAL_ERROR "good: ${count} key records instead of 28")
endif()

string(REGEX REPLACE "\n7 [^\n]*" "" missing "${good}")
run(missing "${missing}" "key 7 is missing")
string(REGEX REPLACE "\n3 dsa [^\n]*" "\n3 ecdsa 04" wrong_kind "${good}")
run(wrong_kind "${wrong_kind}" "key 3 must be dsa")
string(REGEX REPLACE "\n12 dsa ([0-9a-f])" "\n12 dsa 1\\1" long_p "${good}")
run(long_p "${long_p}" "key 12: a value of 257 bytes")
string(REGEX REPLACE "\n(12 dsa [0-9a-f]+) ([0-9a-f])" "\n\\1 0\\2" padded "${good}")
run(padded_q_not_shared "${padded}" "")
string(REGEX REPLACE "\n13 dsa ([0-9a-f]+) ([0-9a-f]+) [0-9a-f]" "\n13 dsa \\1 \\2 0" other_g "${good}")
run(other_g "${other_g}" "key 13 must share the domain parameters of key 5")
string(REGEX REPLACE "\n(1 dsa [0-9a-f]+) " "\n\\1 ff" long_q "${good}")
run(long_q "${long_q}" "key 1: a value of 21 bytes where 20 are expected")
string(REGEX REPLACE "\n20 ecdsa 04" "\n20 ecdsa 02" compressed "${good}")
run(compressed "${compressed}" "key 20: the point must be uncompressed")
run(duplicate "${good}\n5 dsa 1 1 1 1\n" "key 5 appears twice")
run(not_hex "${good}\n29 dsa xyz\n" "not a key number from 1 to 28")
