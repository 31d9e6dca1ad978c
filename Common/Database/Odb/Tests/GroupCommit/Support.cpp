// The transaction tests' support unit, built into this binary too.
#include "../ServerTxn/ServerTxnSupport.cpp"
