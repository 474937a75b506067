#include "block_heights.h"
