#include "reportsettings.h"
