# Image reassembly and decompression of the dump; JPEG blocks are decoded with the system's libjpeg.
target_sources(pxldump_lib PRIVATE src/images.cpp)
find_package(JPEG REQUIRED)
target_link_libraries(pxldump_lib PRIVATE JPEG::JPEG)

qv_add_test(tools_pxldump_images SOURCES tests/pxldump_images.cpp LIBS pxldump_lib)
