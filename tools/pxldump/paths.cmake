# The path replayer and the filler the core's path tests read streams back with.
target_sources(pxldump_lib PRIVATE src/paths.cpp)
