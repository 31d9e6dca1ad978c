// What the client holds of one server session outside the storage's cache:
// the timesheet managers (each keeps its account, value kinds and record
// table), the account the rights are judged for, and what layers above
// register here (ids remembered for a paste, ...). Dropped whole at a
// log-out and after a restore of the server, once the windows over the data
// are closed and before the cache's objects go: nothing that outlives a
// session points into it.
#pragma once

#include <functional>
#include <vector>

namespace AppLogic {

class SessionHoldings {
public:
  static SessionHoldings& instance();

  // A holding of a layer above this one, dropped with the rest.
  void add(std::function<void()> drop);
  void drop();

private:
  std::vector<std::function<void()>> fOthers;
};

}  // namespace AppLogic
