"""Page archives for the end-to-end tests: zip files built from a few
pages (well-formed or hostile), their sha256sums, and an HTTP server on
127.0.0.1 that serves them, counts the requests it gets (also as a proxy)
and can answer with a redirect, a 404, a truncated body or a stall."""

import hashlib
import http.server
import os
import threading
import urllib.parse
import zipfile

import fixture
import gitfixture

GERMAN_PAGES = os.path.join(fixture.SOURCE_DIR, "examples", "pages.de")


def pages_of(root):
    """{relative path: bytes} of the regular files below root."""
    out = {}
    for dirpath, _, files in os.walk(root):
        for name in files:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = f.read()
    return out


def write_zip(path, entries):
    """A zip at path of entries: (name, bytes) for a regular file, or
    (zipfile.ZipInfo, bytes) for one with attributes of its own."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            if isinstance(name, str):
                # A fixed time: the same tree makes the same bytes, and so the
                # same sum, however many seconds later it is published again.
                name = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                name.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(name, data)


def special(name, mode):
    """A ZipInfo whose Unix mode makes it a link, a device and so on."""
    info = zipfile.ZipInfo(name)
    info.create_system = 3  # Unix: the external attributes carry the mode
    info.external_attr = (mode & 0xFFFF) << 16
    return info


def write_sums(folder, overrides=None):
    """sha256sums for every pages*.zip in folder; overrides maps a file
    name to the digest to publish instead."""
    lines = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("pages") and name.endswith(".zip"):
            with open(os.path.join(folder, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            lines.append("%s  %s\n" % ((overrides or {}).get(name, digest), name))
    with open(os.path.join(folder, "sha256sums"), "w") as f:
        f.writelines(lines)


def publish(folder, trees, sums=True):
    """Writes one archive per tree ({"pages": {rel: bytes}, "pages.de":
    ...}) into folder, and the sums of all."""
    os.makedirs(folder, exist_ok=True)
    for tree, files in trees.items():
        write_zip(os.path.join(folder, tree + ".zip"), sorted(files.items()))
    if sums:
        write_sums(folder)


def default_trees():
    return {"pages": pages_of(fixture.EXAMPLE_PAGES), "pages.de": pages_of(GERMAN_PAGES)}


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        owner = self.server.owner
        parsed = urllib.parse.urlsplit(self.path)
        proxied = bool(parsed.scheme)  # a proxy gets the whole address
        path = parsed.path
        with owner.lock:
            owner.requests.append(path)
            if proxied:
                owner.proxied.append(self.path)
        parts = path.strip("/").split("/", 1)
        mode, rest = (parts[0], parts[1] if len(parts) > 1 else "")
        if mode == "redirect":
            return self._redirect("/files/" + rest)
        if mode == "elsewhere":
            return self._redirect(owner.elsewhere + "/" + rest)
        if mode == "loop":
            return self._redirect("/loop/" + rest)
        if mode == "missing":
            return self._send(404, b"not here\n")
        file = os.path.join(owner.root, os.path.basename(rest))
        if mode not in ("files", "truncated", "stall") or not os.path.isfile(file):
            return self._send(404, b"not here\n")
        with open(file, "rb") as f:
            body = f.read()
        if mode == "truncated" and rest.endswith(".zip"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "stall" and rest.endswith(".zip"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:100])
            self.wfile.flush()
            owner.stalled.set()
            owner.release.wait(120)
            self.close_connection = True
            return
        self._send(200, body)

    def _redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up mid-answer is what some tests do


class ArchiveServer:
    """Serves the files of root on 127.0.0.1 under /files/ (and the same
    with a 302 first under /redirect/, half the body of an archive under
    /truncated/, a stall after 100 bytes of an archive under /stall/, a
    404 under /missing/, endless redirects under /loop/, a redirect to the
    address `elsewhere` under /elsewhere/). Every request's
    path is kept in `requests`; requests that came as to a proxy (with
    the whole address) in `proxied` too."""

    def __init__(self, root, tls=None):
        self.root = root
        self.tls = tls
        self.lock = threading.Lock()
        self.requests = []
        self.proxied = []
        self.stalled = threading.Event()
        self.release = threading.Event()
        self.elsewhere = None  # where /elsewhere/ redirects to

    def __enter__(self):
        self._httpd, self._thread = gitfixture.serve(_Server, _Handler, self, self.tls)
        return self

    def __exit__(self, *exc):
        self.release.set()
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join()

    def url(self, mode="files"):
        """http on 127.0.0.1, or https on localhost (the name the test
        certificate is for) when serving TLS."""
        if self.tls:
            return "https://localhost:%d/%s" % (self._httpd.server_address[1], mode)
        return "http://127.0.0.1:%d/%s" % (self._httpd.server_address[1], mode)

    def taken(self):
        """The requests so far, and forget them."""
        with self.lock:
            out, self.requests[:] = list(self.requests), []
            self.proxied[:] = []
            return out
