#pragma once
// The file layer's driver reaching up into the expression language: the layer check fails.
#include "query/expression_tree.h"
#include "store/declarations.h"
