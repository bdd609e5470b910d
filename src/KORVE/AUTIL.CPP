// Small utility functions of the engine; all are inline in AUTIL.HPP.
#include "AUTIL.HPP"
