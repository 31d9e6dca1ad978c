// The fields of an option database or a profile database by name, one
// "Class.field value" line each, in a fixed order: for tests and tools that
// compare what was stored with what was read back.
#pragma once

#include <string>

class AppOptions;
class ClientDatabaseRoot;

std::string describeAppOptions(const AppOptions& options);
// The root, its settings objects and their children (page sets included).
std::string describeProfileRoot(const ClientDatabaseRoot& root);
