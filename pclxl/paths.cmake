# The path, brush and clip-outline code of the core and its tests.
target_sources(qvpclxl PRIVATE paths.cpp brush.cpp)
