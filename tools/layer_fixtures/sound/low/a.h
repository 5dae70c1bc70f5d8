#include <vector>
#include "a_local.h"
