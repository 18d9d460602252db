# The programs of the multi-module lifetime test: a host program with the host's connectors and two test
# libraries, each with its own copy of the lifetime framework.
set(plx_lifetime_modules_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(lifetime_host ${plx_lifetime_modules_dir}/lifetime_host.cpp)
target_link_libraries(lifetime_host PRIVATE plx_platform_main plx_lifetime
  $<LINK_LIBRARY:WHOLE_ARCHIVE,plx_host_connectors>)
set_target_properties(lifetime_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/peers)
plx_hide_symbols(lifetime_host)

foreach(variant IN ITEMS a b)
  add_library(lifetime_module_${variant} SHARED ${plx_lifetime_modules_dir}/trace_module.cpp)
  target_link_libraries(lifetime_module_${variant} PRIVATE plx_lifetime)
  if(variant STREQUAL "a")
    target_compile_definitions(lifetime_module_${variant} PRIVATE TRACE_MODULE="a" TRACE_VARIANT=1)
  else()
    target_compile_definitions(lifetime_module_${variant} PRIVATE TRACE_MODULE="b" TRACE_VARIANT=2)
  endif()
  set_target_properties(lifetime_module_${variant} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/modules PREFIX "" SUFFIX ".dll")
  plx_hide_symbols(lifetime_module_${variant})
endforeach()

add_dependencies(base_multi_module_test lifetime_host lifetime_module_a lifetime_module_b Mervik)
target_compile_definitions(base_multi_module_test PRIVATE
  PLX_TEST_ENGINE_MODULE="$<TARGET_FILE:Mervik>"
  PLX_TEST_LIFETIME_MODULE_A="$<TARGET_FILE:lifetime_module_a>"
  PLX_TEST_LIFETIME_MODULE_B="$<TARGET_FILE:lifetime_module_b>")
# It loads the engine library, whose generated message types one process registers only once.
plx_keep_static_copies(base_multi_module_test)
