"""Real git repositories for the end-to-end tests, and a smart-HTTP server on
127.0.0.1 that serves them through git's own http-backend.

Everything lives below a temporary directory the caller owns; git runs with
no system or global configuration of the machine's own."""

import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import urllib.parse

from fixture import EXAMPLE_PAGES

HTTP_BACKEND = "/usr/lib/git-core/git-http-backend"


def git_env(extra=None):
    """An environment for git that ignores the machine's configuration and
    commits with a fixed identity."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("VESK_GIT_HOME", "/nonexistent"),
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_CONFIG_GLOBAL": "/dev/null",
        "GIT_AUTHOR_NAME": "Page Author",
        "GIT_AUTHOR_EMAIL": "author@example.invalid",
        "GIT_COMMITTER_NAME": "Page Author",
        "GIT_COMMITTER_EMAIL": "author@example.invalid",
        "LC_ALL": "C",
    }
    env.update(extra or {})
    return env


def git(*args, cwd=None):
    """Runs git (submodules over file:// allowed) and returns its standard
    output as text; raises on failure with git's own message."""
    proc = subprocess.run(
        ["git", "-c", "protocol.file.allow=always", "-c", "init.defaultBranch=main"] + list(args),
        cwd=cwd,
        env=git_env(),
        capture_output=True,
        text=True,
    )
    if proc.returncode != 0:
        raise RuntimeError("git %s failed: %s%s" % (" ".join(args), proc.stdout, proc.stderr))
    return proc.stdout


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content.encode() if isinstance(content, str) else content)


def commit_all(repo, message):
    git("add", "-A", cwd=repo)
    git("commit", "-q", "-m", message, cwd=repo)
    return head(repo)


def head(repo):
    return git("rev-parse", "HEAD", cwd=repo).strip()


def make_page_repo(path, pages=EXAMPLE_PAGES, extra=None):
    """A non-bare repository at path with pages/ copied from `pages` and
    `extra` files (relative path -> content), in one commit. Returns path."""
    os.makedirs(path)
    git("init", "-q", cwd=path)
    if pages:
        shutil.copytree(pages, os.path.join(path, "pages"))
    for rel, content in (extra or {}).items():
        write(os.path.join(path, rel), content)
    commit_all(path, "pages")
    return path


def add_page(repo, name, desc, platform="common"):
    """Commits a new page `name` with description line `desc`; returns the
    new commit."""
    write(
        os.path.join(repo, "pages", platform, name + ".md"),
        "# %s\n\n> %s\n\n- Run it:\n\n`%s`\n" % (name, desc, name),
    )
    return commit_all(repo, "add " + name)


def make_submodule_tree(root):
    """Three repositories below root: `leaf` (file leaf.txt), `middle`
    (middle.txt, and leaf as submodule `deep` by the relative address
    ../leaf) and the page repository `pages-super` (the example pages, and
    middle as submodule `extra` by ../middle). Returns the super path."""
    leaf = os.path.join(root, "leaf")
    os.makedirs(leaf)
    git("init", "-q", cwd=leaf)
    write(os.path.join(leaf, "leaf.txt"), "leaf\n")
    commit_all(leaf, "leaf")

    middle = os.path.join(root, "middle")
    os.makedirs(middle)
    git("init", "-q", cwd=middle)
    write(os.path.join(middle, "middle.txt"), "middle\n")
    git("submodule", "add", "-q", "../leaf", "deep", cwd=middle)
    commit_all(middle, "middle")

    super_ = make_page_repo(os.path.join(root, "pages-super"))
    git("submodule", "add", "-q", "../middle", "extra", cwd=super_)
    commit_all(super_, "submodule")
    return super_


def make_submodule_chain(root, levels):
    """A page repository `chain0` whose submodule `sub` is chain1, whose
    submodule `sub` is chain2, and so on down to chain<levels>, each bound
    by the relative address ../chain<n>. Returns the chain0 path."""
    below = None
    for n in range(levels, -1, -1):
        path = os.path.join(root, "chain%d" % n)
        if n == 0:
            make_page_repo(path)
        else:
            os.makedirs(path)
            git("init", "-q", cwd=path)
            write(os.path.join(path, "level.txt"), "%d\n" % n)
            commit_all(path, "level %d" % n)
        if below:
            git("submodule", "add", "-q", "../" + below, "sub", cwd=path)
            commit_all(path, "submodule")
        below = "chain%d" % n
    return os.path.join(root, "chain0")


def make_big_repo(path, size=1 << 20):
    """A page repository with an extra incompressible file of `size` bytes,
    so that its pack is large enough to interrupt part-way."""
    return make_page_repo(path, extra={"blob.bin": os.urandom(size)})


class _Bridge(http.server.BaseHTTPRequestHandler):
    """CGI bridge to git-http-backend: forwards the "Status:" header and
    streams the response in chunks as the backend writes it."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self._cgi()

    def do_POST(self):
        self._cgi()

    def _body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", ""):
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def _cgi(self):
        server = self.server.owner
        path, _, query = self.path.partition("?")
        body = self._body()
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": server.root,
            "GIT_PROJECT_ROOT": server.root,
            "GIT_HTTP_EXPORT_ALL": "1",
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_CONFIG_GLOBAL": "/dev/null",
            "GIT_CONFIG_COUNT": "1",
            "GIT_CONFIG_KEY_0": "safe.directory",
            "GIT_CONFIG_VALUE_0": "*",
            "GATEWAY_INTERFACE": "CGI/1.1",
            "SERVER_PROTOCOL": "HTTP/1.1",
            "REQUEST_METHOD": self.command,
            "PATH_INFO": urllib.parse.unquote(path),
            "QUERY_STRING": query,
            "REMOTE_ADDR": "127.0.0.1",
            "CONTENT_TYPE": self.headers.get("Content-Type", ""),
            "CONTENT_LENGTH": str(len(body)),
        }
        for header, var in (("Content-Encoding", "HTTP_CONTENT_ENCODING"), ("Git-Protocol", "GIT_PROTOCOL")):
            if self.headers.get(header):
                env[var] = self.headers[header]
        proc = subprocess.Popen(
            [HTTP_BACKEND], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env
        )
        feeder = threading.Thread(target=self._feed, args=(proc, body), daemon=True)
        feeder.start()
        try:
            status, headers = 200, []
            while True:
                line = proc.stdout.readline()
                if line in (b"\r\n", b"\n", b""):
                    break
                name, _, value = line.decode("latin-1").rstrip("\r\n").partition(":")
                if name.lower() == "status":
                    status = int(value.strip().split()[0])
                else:
                    headers.append((name, value.strip()))
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            pack = self.command == "POST"
            while True:
                data = proc.stdout.read1(16384)
                if not data:
                    break
                if pack:
                    server.before_chunk(len(data))
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()
            feeder.join()

    @staticmethod
    def _feed(proc, body):
        try:
            proc.stdin.write(body)
        except BrokenPipeError:
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class GitHttpServer:
    """A smart-HTTP git server on 127.0.0.1 for the repositories below
    root, started by start() (or `with`) and stopped by stop().

    With stall_after set, a pack response stops once that many bytes have
    been sent: `stalled` is set, and the response goes on when `release` is
    set (or after 60 s), so a test can act in the middle of a clone."""

    def __init__(self, root, stall_after=None, tls=None):
        self.root = root
        self.tls = tls
        self.stall_after = stall_after
        self.stalled = threading.Event()
        self.release = threading.Event()
        self._sent = 0
        self._lock = threading.Lock()
        self._httpd = None
        self._thread = None

    def start(self):
        self._httpd, self._thread = serve(_Server, _Bridge, self, self.tls)
        return self

    def stop(self):
        self.release.set()
        if self._httpd:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._thread.join()
            self._httpd = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def port(self):
        return self._httpd.server_address[1]

    def url(self, relpath):
        """The address of the repository at root/relpath: http on
        127.0.0.1, or https on localhost (mbedTLS checks host names only,
        never IP addresses) when serving TLS."""
        if self.tls:
            return "https://localhost:%d/%s" % (self.port, relpath)
        return "http://127.0.0.1:%d/%s" % (self.port, relpath)

    def before_chunk(self, size):
        if self.stall_after is None:
            return
        with self._lock:
            self._sent += size
            over = self._sent > self.stall_after
        if over and not self.release.is_set():
            self.stalled.set()
            self.release.wait(60)


def serve(server_class, handler, owner, tls=None):
    """Starts server_class with handler on a free port of 127.0.0.1 in a
    thread of its own, its `owner` attribute set, with TLS from tls (a
    TestCertificates) when given. Returns (server, thread)."""
    httpd = server_class(("127.0.0.1", 0), handler)
    httpd.owner = owner
    if tls:
        import ssl

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls.cert, tls.key)
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    return httpd, thread


class TestCertificates:
    """A throwaway certificate authority (ca) and a server certificate for
    DNS:localhost signed by it (cert, key), made with openssl in dir."""

    def __init__(self, dir):
        self.ca = os.path.join(dir, "ca.pem")
        self.cert = os.path.join(dir, "server.pem")
        self.key = os.path.join(dir, "server.key")
        ca_key = os.path.join(dir, "ca.key")
        csr = os.path.join(dir, "server.csr")
        ext = os.path.join(dir, "server.ext")
        write(ext, "subjectAltName=DNS:localhost\n")
        for args in (
            ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", self.ca,
             "-days", "2", "-subj", "/CN=vesk test CA"],
            ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", csr,
             "-subj", "/CN=localhost"],
            ["x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key, "-CAcreateserial",
             "-out", self.cert, "-days", "2", "-extfile", ext],
        ):
            subprocess.run(["openssl"] + args, check=True, capture_output=True)


def unused_port():
    """A port on 127.0.0.1 that nothing listens on (bound, then closed)."""
    import socket

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class TempDir:
    """A temporary directory removed on exit, for repositories and homes."""

    def __init__(self, prefix="vesk-git-"):
        self.path = tempfile.mkdtemp(prefix=prefix)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
