#pragma once
#include "workspace/Top.h"
