# Test libraries the module and resource tests load, the PE fixture writer, and the resources of the
# resource test program itself. Included from platform/modules/CMakeLists.txt so that the generated resource
# sources belong to the directory that defines the test programs.
set(plx_test_modules_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(plx_testmod_core SHARED ${plx_test_modules_dir}/core_module.cpp)
target_link_libraries(plx_testmod_core PRIVATE plx_platform)
set_target_properties(plx_testmod_core PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/modules)
plx_add_resources(plx_testmod_core DESCRIPTION ${plx_test_modules_dir}/core_resources.json)

add_library(plx_testmod_plain SHARED ${plx_test_modules_dir}/plain_module.cpp)
set_target_properties(plx_testmod_plain PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/modules)

add_library(plx_testmod_detach SHARED ${plx_test_modules_dir}/detach_module.cpp)
target_link_libraries(plx_testmod_detach PRIVATE plx_platform)
set_target_properties(plx_testmod_detach PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/modules)

add_library(plx_test_pe_writer STATIC ${plx_test_modules_dir}/pe_writer.cpp)
target_link_libraries(plx_test_pe_writer PUBLIC plx_rc_writer)

foreach(test_target IN ITEMS platform_module_test platform_resource_test platform_resource_malformed_test)
  if(TARGET ${test_target})
    add_dependencies(${test_target} plx_testmod_core plx_testmod_plain)
    target_link_libraries(${test_target} PRIVATE plx_test_pe_writer)
    target_compile_definitions(${test_target} PRIVATE
      PLX_TEST_CORE_MODULE="$<TARGET_FILE:plx_testmod_core>"
      PLX_TEST_PLAIN_MODULE="$<TARGET_FILE:plx_testmod_plain>")
  endif()
endforeach()
if(TARGET platform_resource_types_test)
  target_link_libraries(platform_resource_types_test PRIVATE plx_test_pe_writer)
endif()
if(TARGET platform_resource_test)
  plx_add_resources(platform_resource_test DESCRIPTION ${plx_test_modules_dir}/app_resources.json)
endif()

# A library of the program's own code, linked into the program as the test configuration links the folder
# libraries; its test keeps out of that configuration's tree, the only other part a program may have.
add_library(plx_test_part_library SHARED ${plx_test_modules_dir}/part_library.cpp)
if(TARGET platform_program_part_test)
  target_link_libraries(platform_program_part_test PRIVATE plx_test_part_library)
  add_dependencies(platform_program_part_test plx_testmod_core)
  target_compile_definitions(platform_program_part_test PRIVATE PLX_TEST_CORE_MODULE="$<TARGET_FILE:plx_testmod_core>")
  plx_add_resources(platform_program_part_test DESCRIPTION ${plx_test_modules_dir}/app_resources.json)
  plx_keep_static_copies(platform_program_part_test)
endif()
