# Test helpers shared by every folder.
#
# plx_add_tests(LABEL <top folder> LIBS <libs...>) builds one GoogleTest program per
# tests/*_test.cpp beside the calling CMakeLists and registers each test case with
# ctest under the given label, so that `ctest -L <label>` runs one subsystem.
function(plx_add_tests)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  if(NOT PLX_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(stem ${src} NAME_WE)
    set(target ${ARG_LABEL}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} plx_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${target}
      TEST_PREFIX "${ARG_LABEL}."
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
