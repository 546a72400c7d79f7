# The soft-font code of the core and its tests.
target_sources(qvpclxl PRIVATE soft_fonts.cpp soft_font_wire.cpp soft_font_truetype.cpp soft_font_bitmap.cpp
                               ttf_parse.cpp)
foreach(test pclxl_softfont_truetype pclxl_softfont_cache pclxl_softfont_bitmap pclxl_softfont_lifecycle
             pclxl_ttf_malformed)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${test}.cpp)
    qv_add_test(${test} SOURCES tests/${test}.cpp LIBS qvpclxl pxldump_lib)
    target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/tools/pxldump/tests
                                               ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endforeach()
