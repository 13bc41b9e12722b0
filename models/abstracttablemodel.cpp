#include "models/abstracttablemodel.h"
