#include "reportoutput.h"
