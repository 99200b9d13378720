// Every public header of the library compiles on its own.
#include "sniff/AdapterDetection.h"
#include "sniff/ConnectionTable.h"
#include "sniff/Excerpt.h"
#include "sniff/ExcerptWriter.h"
#include "sniff/ReplyFraming.h"
#include "sniff/SegmentOrder.h"
#include "sniff/SniffSession.h"
