"""A loopback FTP server for the tests (pyftpdlib).

Usage: ftpserver.py USER:PASSWORD:FOLDER:PERM [...]
Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until it is terminated.
PERM is pyftpdlib's permission string ("elradfmwMT" for full access, "elr" read-only).
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    authorizer = DummyAuthorizer()
    for account in sys.argv[1:]:
        user, password, folder, perm = account.split(":", 3)
        authorizer.add_user(user, password, folder, perm=perm)

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "test ftp"
    Handler.auth_failed_timeout = 0.1  # failed logins answer at once in tests
    Handler.permit_foreign_addresses = False
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
