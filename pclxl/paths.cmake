# The path, brush and clip-outline code of the core and its tests.
target_sources(qvpclxl PRIVATE paths.cpp brush.cpp clip_outline.cpp)

foreach(test pclxl_paths_entries pclxl_paths_fallback pclxl_paths_draw pclxl_paths_realize pclxl_paths_dither
             pclxl_clip_outline_fixtures pclxl_clip_outline_pixels pclxl_fill_rectangle pclxl_paths_pattern_pen)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${test}.cpp)
    qv_add_test(${test} SOURCES tests/${test}.cpp LIBS qvpclxl pxldump_lib)
    target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/tools/pxldump/tests)
  endif()
endforeach()
