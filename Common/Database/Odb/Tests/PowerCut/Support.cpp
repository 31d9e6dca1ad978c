// The storage tests' classes and folders, compiled into this test binary.
#include "../Storage/StorageTestSupport.cpp"
