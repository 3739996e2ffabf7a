"""Local servers for the transfer tests: `http FOLDER` or `ftp FOLDER USER PASSWORD`.
Binds 127.0.0.1 on a free port, prints the port on one line, serves until stdin closes."""
import os
import sys
import threading


def serve_until_stdin_closes(server_close):
    def watch():
        sys.stdin.read()
        server_close()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def http(folder):
    import functools
    import http.server

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    serve_until_stdin_closes(server.shutdown)
    server.serve_forever()


def ftp(folder, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    serve_until_stdin_closes(server.close_all)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "http":
        http(sys.argv[2])
    else:
        ftp(sys.argv[2], sys.argv[3], sys.argv[4])
