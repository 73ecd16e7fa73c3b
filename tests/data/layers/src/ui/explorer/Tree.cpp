#include "ui/shell/Window.h"
#include "ui/workbench/Seam.h"
