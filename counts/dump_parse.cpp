#include "dump_entry.h"
