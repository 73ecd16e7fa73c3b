#include "ui/workbench/Seam.h"
