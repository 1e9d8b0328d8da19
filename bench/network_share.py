"""A network share for the benchmark: an sshd of the bench's own on 127.0.0.1 (its own
host and client keys, its own config, sftp served in-process), and sshfs mounts of this
machine's folders through it, either straight to its port or through bench/relay.py as
the `ProxyCommand`, which adds a delay to every chunk each way.

Share.start() registers Share.stop() to run at exit, and makes TERM, HUP and INT end
the process through an exit, so that the mounts are lazily unmounted (`fusermount3
-uz`) and the sshd ended on every way out; bench/bench.sh does the same from its side
should the runner be killed outright."""
import atexit
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HOST = "bench"  # the name of the sshd in the client's config
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")


def missing():
    """Why this machine cannot serve the share, or None."""
    if os.geteuid() != 0:
        return f"this run was not root (`id -u` = {os.geteuid()}), and the share is a FUSE mount"
    for program in ("sshfs", "ssh", "ssh-keygen", "/usr/sbin/sshd", "fusermount3"):
        if not shutil.which(program):
            return f"no {program} (tools/setup installs sshfs and openssh-server)"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    return None


def _exit_on_signal(number, _frame):
    sys.exit(128 + number)


class Share:
    def __init__(self, work):
        self.work = os.path.abspath(work)  # keys, configs, the sshd's log and pid file
        self.keys = f"{self.work}/ssh"
        self.sshd = None                   # the sshd's process
        self.port = 0
        self.mounts = []                   # mount points in use

    def config(self):
        return f"{self.keys}/config"

    def start(self):
        """Makes the keys and configs and starts the sshd; returns once it answers."""
        atexit.register(self.stop)
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, _exit_on_signal)
        k = self.keys
        subprocess.run(["rm", "-rf", k], check=True)
        os.makedirs(k)
        os.makedirs("/run/sshd", exist_ok=True)
        for key in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", f"{k}/{key}"], check=True)
        subprocess.run(["cp", f"{k}/client.pub", f"{k}/authorized_keys"], check=True)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        with open(f"{k}/sshd_config", "w") as f:
            f.write(f"ListenAddress 127.0.0.1\nPort {self.port}\nHostKey {k}/host\nAuthorizedKeysFile "
                    f"{k}/authorized_keys\nPidFile {k}/sshd.pid\nUsePAM no\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nStrictModes no\n"
                    "Subsystem sftp internal-sftp\n")
        with open(f"{k}/host.pub") as f:
            host_key = " ".join(f.read().split()[:2])
        with open(f"{k}/known_hosts", "w") as f:
            f.write(f"[127.0.0.1]:{self.port} {host_key}\n")
        with open(self.config(), "w") as f:
            f.write(f"Host {HOST}\n    HostName 127.0.0.1\n    Port {self.port}\n    User root\n    IdentityFile "
                    f"{k}/client\n    IdentitiesOnly yes\n    UserKnownHostsFile {k}/known_hosts\n"
                    "    StrictHostKeyChecking yes\n    BatchMode yes\n")
        log = open(f"{k}/sshd.log", "w")
        self.sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", f"{k}/sshd_config"], stderr=log)
        for _ in range(100):
            if subprocess.run(["ssh", "-F", self.config(), HOST, "true"], capture_output=True).returncode == 0:
                return
            if self.sshd.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError(f"the sshd did not start: {open(f'{k}/sshd.log').read().strip()[-200:]}")

    def proxy(self, delay_ms):
        """The `ProxyCommand` of a relay that holds every chunk delay_ms each way."""
        return f"{sys.executable} {RELAY} 127.0.0.1 {self.port} {delay_ms:g}"

    def mount(self, folder, point, delay_ms=0):
        """Mounts this machine's `folder` at `point` through sshfs, with its defaults, through
        the relay when delay_ms > 0."""
        os.makedirs(point, exist_ok=True)
        argv = ["sshfs", "-F", self.config()]
        if delay_ms > 0:
            argv += ["-o", f"ProxyCommand={self.proxy(delay_ms)}"]
        subprocess.run([*argv, f"{HOST}:{os.path.abspath(folder)}", point], check=True)
        self.mounts.append(point)

    def unmount(self, point):
        """Unmounts `point` and waits until it is no longer mounted."""
        subprocess.run(["fusermount3", "-u", point], check=True)
        self.mounts.remove(point)
        for _ in range(100):
            if not os.path.ismount(point):
                return
            time.sleep(0.05)

    def stop(self):
        """Lazily unmounts whatever is still mounted and ends the sshd; safe to call again."""
        for point in reversed(self.mounts):
            subprocess.run(["fusermount3", "-uz", point], capture_output=True)
        self.mounts = []
        if self.sshd and self.sshd.poll() is None:
            self.sshd.terminate()
            try:
                self.sshd.wait(5)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        self.sshd = None
        try:
            os.remove(f"{self.keys}/sshd.pid")  # bench/bench.sh ends the pid it names, if any is left
        except FileNotFoundError:
            pass
