// The blob tests' classes and storage folders, compiled into this binary.
#include "../Blob/BlobTestSupport.cpp"
