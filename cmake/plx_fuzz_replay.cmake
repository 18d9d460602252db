# The fuzz targets of bench/fuzzing/targets.cmake in the test configuration: each a replay program that runs the
# target over its checked-in corpus (bench/fuzzing/replay_main.cpp), registered with ctest as fuzz.<target>
# under the label "fuzz" (`ctest -L fuzz`). Included by the top CMakeLists after every folder, whose libraries
# the targets link.
if(PLX_TESTS)
  add_library(plx_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/bench/fuzzing/replay_main.cpp)

  function(plx_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
    list(GET ARG_SOURCES 0 fuzz_source)
    get_filename_component(fuzz_folder ${fuzz_source} DIRECTORY)
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:plx_fuzz_replay>)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_test(NAME fuzz.${name} COMMAND ${name} ${fuzz_folder}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endfunction()

  set(plx_fuzz_root ${PROJECT_SOURCE_DIR})
  include(${PROJECT_SOURCE_DIR}/bench/fuzzing/targets.cmake)
endif()
