#include "pclxl_encoder_fixture.h"
