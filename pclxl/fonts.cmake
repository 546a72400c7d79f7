# The device-font code of the core and its tests.
target_sources(qvpclxl PRIVATE device_fonts.cpp)
