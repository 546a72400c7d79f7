# The image, blit and JPEG code of the core and its tests.
target_sources(qvpclxl PRIVATE images.cpp blit.cpp jpeg.cpp)
