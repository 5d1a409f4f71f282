#include "basicreadings.h"
