# The path replayer and the filler the core's path tests read streams back with.
target_sources(pxldump_lib PRIVATE src/paths.cpp)
qv_add_test(tools_pxldump_paths SOURCES tests/pxldump_paths.cpp LIBS pxldump_lib)
