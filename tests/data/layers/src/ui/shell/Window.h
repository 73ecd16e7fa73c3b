#pragma once
#include "ui/explorer/Tree.h"
