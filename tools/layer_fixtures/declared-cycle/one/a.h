#include "two/b.h"
