#pragma once
#include "workspace/Top.h"
#include <QWidget>
