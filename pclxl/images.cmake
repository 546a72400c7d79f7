# The image, blit and JPEG code of the core and its tests.
target_sources(qvpclxl PRIVATE images.cpp image_method.cpp image_operators.cpp compress.cpp jpeg.cpp
  blit.cpp blit_vector.cpp blit_halftone.cpp blit_gradient.cpp)
# The JPEG compressor is the system's libjpeg (the 6b interface), i386 like the whole build.
find_package(JPEG REQUIRED)
target_link_libraries(qvpclxl PRIVATE JPEG::JPEG)

foreach(test pclxl_images_packbits pclxl_images_deltarow pclxl_images_method pclxl_images_writer pclxl_images_jpeg
             pclxl_images_vectorblit pclxl_images_bandblit pclxl_images_gradient)
  qv_add_test(${test} SOURCES tests/${test}.cpp LIBS qvpclxl pxldump_lib)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/tools/pxldump/tests)
endforeach()
