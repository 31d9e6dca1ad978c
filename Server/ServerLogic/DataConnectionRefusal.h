// The data service's handler while this server does not serve the data
// protocol: the client's first request is answered as failed and the
// connection ends, so the client reports an error instead of hanging.
#pragma once

namespace TolmServer {

class ServerSocketThread;

void refuseDataConnection(ServerSocketThread& thread);

}  // namespace TolmServer
