# The text output code of the core and its tests.
target_sources(qvpclxl PRIVATE text.cpp text_run.cpp text_select.cpp text_glyphs.cpp angles.cpp)

foreach(test pclxl_text_encoding pclxl_font_management pclxl_text_fonts pclxl_text_attributes pclxl_text_flow pclxl_text_fallback)
  qv_add_test(${test} SOURCES tests/${test}.cpp LIBS qvpclxl pxldump_lib)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/pclxl/tests
                                             ${CMAKE_SOURCE_DIR}/tools/pxldump/tests)
endforeach()
qv_add_test(pclxl_text_angles SOURCES tests/pclxl_text_angles.cpp LIBS qvpclxl)
# A whole document with the device fonts of the test font module.
qv_add_test(pclxl_text_page SOURCES tests/pclxl_text_page.cpp LIBS qvpclxl pxldump_lib)
target_include_directories(pclxl_text_page PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/pclxl/tests
                                           ${CMAKE_SOURCE_DIR}/tools/pxldump/tests)
add_dependencies(pclxl_text_page fixture_fontres)
