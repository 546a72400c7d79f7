# The device-font code of the core and its tests.
target_sources(qvpclxl PRIVATE device_fonts.cpp device_font_resources.cpp device_font_glyphsets.cpp
               device_font_queries.cpp)

# The test font-resource module FONTRES.DLL: a generator measures the Liberation fonts with FreeType and
# writes the resources' data, which the module's script embeds.
set(QV_FONTRES_DIR ${CMAKE_CURRENT_BINARY_DIR}/fontres)
find_path(QV_LIBERATION_DIR LiberationSans-Regular.ttf
          PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation REQUIRED NO_DEFAULT_PATH)
find_package(Freetype REQUIRED)
add_executable(fontres_gen tests/fixtures/fontres/fontres_gen.cpp)
target_include_directories(fontres_gen PRIVATE $<TARGET_PROPERTY:qvpclxl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(fontres_gen PRIVATE Freetype::Freetype)
set(fontres_data)
foreach(n RANGE 1 8)
  list(APPEND fontres_data ${QV_FONTRES_DIR}/gs${n}.bin)
endforeach()
foreach(n 101 102 103 105 106 107 108 109 110 111 112 113 114 115 116 117 118)
  list(APPEND fontres_data ${QV_FONTRES_DIR}/f${n}.bin)
endforeach()
add_custom_command(OUTPUT ${fontres_data}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_FONTRES_DIR}
  COMMAND fontres_gen ${QV_FONTRES_DIR} ${QV_LIBERATION_DIR}/LiberationMono-Regular.ttf
          ${QV_LIBERATION_DIR}/LiberationSans-Regular.ttf ${QV_LIBERATION_DIR}/LiberationSerif-Regular.ttf
  DEPENDS fontres_gen
  COMMENT "Writing the test font resources")
qv_add_module(fixture_fontres FILE FONTRES.DLL SOURCES tests/fixtures/fontres/fontres_module.cpp)
qv_add_resources(fixture_fontres tests/fixtures/fontres/fontres.rc INCLUDES ${QV_FONTRES_DIR})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fixture_fontres.res APPEND DEPENDS ${fontres_data})

foreach(test pclxl_device_fonts pclxl_font_queries pclxl_ttf_malformed_resources)
  qv_add_test(${test} SOURCES tests/${test}.cpp LIBS qvpclxl)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/pclxl/tests)
  add_dependencies(${test} fixture_fontres)
endforeach()
