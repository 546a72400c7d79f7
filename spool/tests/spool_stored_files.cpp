#include "spool_fixture.h"
