#pragma once
// The program-wide enumerations and records live in one place below the controls and the core alike.
#include "ui/tools/kivo_globals.h"
