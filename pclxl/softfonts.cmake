# The soft-font code of the core and its tests.
target_sources(qvpclxl PRIVATE soft_fonts.cpp)
