# qv_add_resources(<target> <script.rc> [INCLUDES dir ...])
#   compiles a resource script (UTF-8) with llvm-rc and embeds the .res image in the module or
#   program, where FindResourceW, LoadStringW and the other resource functions read it.
find_program(QV_LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)

function(qv_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDES" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S)
  set(includes /I ${CMAKE_SOURCE_DIR}/platform/include /I ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dir ${R_INCLUDES})
    list(APPEND includes /I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${res}
    COMMAND ${QV_LLVM_RC} /C 65001 ${includes} /FO ${res} -- ${script}
    DEPENDS ${script}
    IMPLICIT_DEPENDS C ${script}
    COMMENT "Compiling resources ${script}")
  file(WRITE ${asm}.in
    "/* Generated: the module's compiled resources. */\n"
    "  .section .rodata.qv_resources,\"a\"\n"
    "  .balign 4\n"
    "  .globl __qv_module_resources\n"
    "  .type __qv_module_resources, @object\n"
    "__qv_module_resources:\n"
    "  .incbin \"${res}\"\n"
    "__qv_module_resources_end:\n"
    "  .balign 4\n"
    "  .globl __qv_module_resources_size\n"
    "  .type __qv_module_resources_size, @object\n"
    "__qv_module_resources_size:\n"
    "  .long __qv_module_resources_end - __qv_module_resources\n"
    "  .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${asm}.in ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${res} LANGUAGE ASM)
  target_sources(${target} PRIVATE ${asm})
  _qv_export_resource_symbols(${target})
endfunction()

# Programs keep their resource symbols visible to the loader.
function(_qv_export_resource_symbols target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=__qv_module_resources
                        -Wl,--export-dynamic-symbol=__qv_module_resources_size)
  endif()
endfunction()
