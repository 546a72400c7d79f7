# The dump's checks of fonts and text selection.
qv_add_test(tools_pxldump_text SOURCES tests/pxldump_text.cpp LIBS pxldump_lib)
target_include_directories(tools_pxldump_text PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
