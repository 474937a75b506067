#include "flat_document_layout.h"
