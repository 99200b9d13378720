// Every public header of the library compiles on its own.
#include "search/FileSearch.h"
#include "search/PageDownload.h"
#include "search/SearchState.h"
