"""Runs one OpenStack Swift server (proxy, account, container or object) from a configuration
folder made by swift-server.sh, for the cloud tests' real-server leg. Logs go to a file of that
folder (there is no syslog here)."""
import logging
import sys


def main(folder, server):
    import swift.common.utils as utils

    log_path = f"{folder}/log/{server}.log"

    # Every logger Swift makes writes to the server's file instead of syslog.
    def file_handler(*args, **kwargs):
        handler = logging.FileHandler(log_path)
        handler.setLevel(logging.DEBUG)
        return handler

    utils.ThreadSafeSysLogHandler = file_handler

    # The configuration folder's swift.conf, not /etc/swift's.
    utils.set_swift_dir(folder)
    from swift.common import constraints, storage_policy
    storage_policy.reload_storage_policies()
    constraints.reload_constraints()

    from swift.common.wsgi import run_wsgi
    sys.exit(run_wsgi(f"{folder}/{server}-server.conf", f"{server}-server" if server != "proxy" else "proxy-server"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
