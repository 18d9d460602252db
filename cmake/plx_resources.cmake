# plx_add_resources(<target> DESCRIPTION <file.json> [TARGET_FILES <type> <name> <built target>...])
#
# Compiles the description with plx_rc into a resource blob at build time and links it into <target> as its
# .plxrsrc section, where FindResourceW, LoadStringW and GetFileVersionInfoW find it. One call per target.
# TARGET_FILES adds the file of each built target as one more resource of the given type and name; those
# targets become build dependencies, and a rebuilt file rebuilds the blob.
function(plx_add_resources target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "TARGET_FILES" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "plx_add_resources(${target}): DESCRIPTION is required")
  endif()
  get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/plxrsrc/${target})
  set(blob ${out_dir}/resources.bin)
  set(source ${out_dir}/resources.cpp)
  list(LENGTH ARG_TARGET_FILES count)
  math(EXPR remainder "${count} % 3")
  if(NOT remainder EQUAL 0)
    message(FATAL_ERROR "plx_add_resources(${target}): TARGET_FILES takes <type> <name> <target> triples")
  endif()
  set(file_arguments)
  set(file_targets)
  while(ARG_TARGET_FILES)
    list(POP_FRONT ARG_TARGET_FILES type name built)
    list(APPEND file_arguments --file ${type} ${name} $<TARGET_FILE:${built}>)
    list(APPEND file_targets ${built})
  endwhile()
  add_custom_command(
    OUTPUT ${blob}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND plx_rc ${description} ${blob} ${out_dir}/resources.d ${file_arguments}
    DEPENDS plx_rc ${description} ${file_targets}
    DEPFILE ${out_dir}/resources.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  # Top-level asm keeps the project free of an assembler language; the section is allocated so that it stays
  # through strip and link steps.
  file(GENERATE OUTPUT ${source} CONTENT
"__asm__(\".pushsection .plxrsrc,\\\"a\\\",@progbits\\n\"
        \".balign 16\\n\"
        \".incbin \\\"${blob}\\\"\\n\"
        \".popsection\\n\");
")
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${blob} GENERATED TRUE)
  target_sources(${target} PRIVATE ${source})
endfunction()
