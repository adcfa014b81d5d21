// The file opens the tests count (FileOpenCounter.h).
#include "FileOpenCounter.h"

BRISQUEL_COUNT_FILE_OPENS()
