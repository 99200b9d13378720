// Every public header of the library compiles on its own.
#include "results/LargeRoom.h"
#include "results/ResultColumns.h"
#include "results/ResultEntry.h"
#include "results/ResultExport.h"
#include "results/ResultList.h"
