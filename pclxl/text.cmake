# The text output code of the core and its tests.
target_sources(qvpclxl PRIVATE text.cpp)
