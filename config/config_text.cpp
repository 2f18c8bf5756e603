#include "config_text.h"
