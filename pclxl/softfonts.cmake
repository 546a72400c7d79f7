# The soft-font code of the core and its tests.
target_sources(qvpclxl PRIVATE soft_fonts.cpp soft_font_wire.cpp soft_font_truetype.cpp soft_font_bitmap.cpp
                               ttf_parse.cpp)
