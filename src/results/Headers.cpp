// Every public header of the library compiles on its own.
#include "results/Excerpt.h"
#include "results/ResultEntry.h"
#include "results/ResultList.h"
#include "results/SearchState.h"
#include "results/SniffSession.h"
