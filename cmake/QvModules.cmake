# Helpers every deliverable uses.
#
# qv_add_module(<target> FILE <Windows file name> [ENTRY <entry function>]
#               [ORDINALS <n> <name> ...] SOURCES ... [LIBS ...])
#   builds an ELF shared object named exactly as the Windows module (QVT418P.DLL) in bin/.
#   ENTRY names the module's entry point (DllMain unless given); ORDINALS lists the export
#   ordinals that GetProcAddress resolves by number.
#
# qv_add_program(<target> FILE <Windows file name> SOURCES ... [LIBS ...])
#   builds an executable named as the Windows program (QVT418Q.EXE) in bin/.
#
# qv_add_test(<name> SOURCES ... [LIBS ...])
#   a GoogleTest executable registered with CTest under <name>.

function(_qv_export_table target entry)
  set(ordinals ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_module_exports.cpp)
  set(text "// Generated: the entry point and ordinal table the loader reads.\n")
  string(APPEND text "#include <windows.h>\n")
  string(APPEND text "extern \"C\" {\n")
  if(entry)
    string(APPEND text "BOOL WINAPI ${entry}(HINSTANCE, DWORD, LPVOID);\n")
    string(APPEND text "__attribute__((visibility(\"default\"))) QV_MODULE_ENTRY_PROC __qv_module_entry = &${entry};\n")
  endif()
  string(APPEND text "__attribute__((visibility(\"default\"))) extern const QV_ORDINAL_EXPORT __qv_module_ordinals[];\n")
  string(APPEND text "const QV_ORDINAL_EXPORT __qv_module_ordinals[] = {\n")
  list(LENGTH ordinals n)
  set(i 0)
  while(i LESS n)
    list(GET ordinals ${i} number)
    math(EXPR j "${i} + 1")
    list(GET ordinals ${j} name)
    string(APPEND text "  {${number}, \"${name}\"},\n")
    math(EXPR i "${i} + 2")
  endwhile()
  string(APPEND text "  {0, nullptr}};\n")
  string(APPEND text "}\n")
  file(GENERATE OUTPUT ${src} CONTENT "${text}")
  target_sources(${target} PRIVATE ${src})
endfunction()

function(qv_add_module target)
  cmake_parse_arguments(M "NO_ENTRY" "FILE;ENTRY" "SOURCES;LIBS;ORDINALS" ${ARGN})
  if(NOT M_FILE)
    message(FATAL_ERROR "qv_add_module(${target}) needs FILE")
  endif()
  if(NOT M_ENTRY AND NOT M_NO_ENTRY)
    set(M_ENTRY DllMain)
  endif()
  add_library(${target} SHARED ${M_SOURCES})
  _qv_export_table(${target} "${M_ENTRY}" ${M_ORDINALS})
  target_link_libraries(${target} PRIVATE qvplatform ${M_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${M_FILE} PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # A module binds its own symbols first, as a Windows module does.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
endfunction()

function(qv_add_program target)
  cmake_parse_arguments(P "" "FILE" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE qvplatform ${P_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${P_FILE} SUFFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR})
endfunction()

function(qv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qvtesting qvplatform GTest::gtest GTest::gtest_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QV_BIN_DIR=${QV_BIN_DIR}")
endfunction()
