// The storage tests' classes and folders, compiled into this test binary.
#include "../Storage/StorageTestSupport.cpp"
// The transaction tests' support unit, built into this binary too.
#include "../ServerTxn/ServerTxnSupport.cpp"
// Power cuts: the binary takes over the syncs (a no-op while nothing is recorded).
#include "../PowerCut/DurableState.cpp"
