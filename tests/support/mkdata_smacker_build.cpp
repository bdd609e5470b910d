// Builds the data builder's Smacker writer into the test support library, so
// tests can make movies with the same code the sample data set uses.
#include "../../tools/mkdata_smacker.cpp"
