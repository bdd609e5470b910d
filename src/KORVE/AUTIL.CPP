#include "AUTIL.HPP"

// AFileLength lives with TFile in FILE.CPP.
