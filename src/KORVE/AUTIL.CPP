#include "AUTIL.HPP"

// AFileLength is defined with the engine's files (FILE.CPP).
