# The soft-font data checks of the dump and their test.
target_sources(pxldump_lib PRIVATE src/fonts_check.cpp)
qv_add_test(tools_pxldump_fonts SOURCES tests/pxldump_fonts.cpp LIBS pxldump_lib)
