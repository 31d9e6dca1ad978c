#!/usr/bin/env python3
"""hold-proxy.py LISTEN_PORT SERVER_PORT: a loopback TCP relay to the server.

A connection that comes while the server is stopped (a backup or a restore
under way) is held until the server takes it again, at most 60 s, as a busy
server would keep it waiting, instead of being refused: the clients then
meet the restore itself, not a refused connection. A connection the server
ends is ended on the client's side too. Prints "ready" once it listens.
"""
import asyncio
import sys

HOLD_S = 60


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except OSError:
            pass


async def relay(client_reader, client_writer, server_port):
    loop = asyncio.get_running_loop()
    deadline = loop.time() + HOLD_S
    while True:
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
            break
        except OSError:
            if loop.time() > deadline:
                client_writer.close()
                return
            await asyncio.sleep(0.05)
    await asyncio.gather(pipe(client_reader, server_writer), pipe(server_reader, client_writer))


async def main():
    listen_port, server_port = int(sys.argv[1]), int(sys.argv[2])
    server = await asyncio.start_server(lambda r, w: relay(r, w, server_port), "127.0.0.1", listen_port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
