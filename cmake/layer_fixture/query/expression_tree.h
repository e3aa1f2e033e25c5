#pragma once
// Below nothing the fixture's driver may use.
#include "store/declarations.h"
