// The storage tests' classes, folders and child-process runner, compiled
// into this test binary as well (children re-run this binary).
#include "../Storage/StorageTestSupport.cpp"
