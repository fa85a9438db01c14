#!/usr/bin/env python3
"""The tests' authorization server on 127.0.0.1: authorize, token, device code and
introspection (for Dovecot's oauth2 passdb), with knobs a test turns per request.

    mock_oauth.py [--dir DIR] [--cert PEM --key KEY] [--user NAME] [--lifetime SECONDS]

Listens on a free port of 127.0.0.1 for plain HTTP and, given a certificate, on a second one
for HTTPS; prints the port the flows use (the HTTPS one when there is one) on its first line
of stdout. With --dir it writes DIR/pid, DIR/plain_port and last DIR/port (the flows' port),
each whole once its name appears. It ends when killed or after --lifetime seconds (600), so
that a test that dies leaves no server behind. Every endpoint answers on both ports; the
plain one is for /control, /log and Dovecot's introspection.

Endpoints:
  GET  /authorize     response_type=code, client_id, redirect_uri (http://127.0.0.1:PORT/...),
                      state, code_challenge, code_challenge_method=S256: answers 302 to the
                      redirect_uri with code and state (or error=access_denied with the knob).
  POST /token         grant_type authorization_code (code, redirect_uri, client_id,
                      code_verifier: its S256 must match the challenge), refresh_token (the
                      newest refresh token only: every refresh rotates it), or
                      urn:ietf:params:oauth:grant-type:device_code (authorization_pending
                      for the first `pending_polls` polls, then the tokens).
  POST /devicecode    client_id, scope: device_code, user_code, verification_uri, interval.
  POST /introspect    token (form, as Dovecot's introspection_mode = post sends it):
                      {"active": true, "username": USER} for a live access token, else
                      {"active": false}.
  POST /control       form fields that set the knobs below (JSON answer: all knobs).
  GET  /log           JSON list of every request so far: method, path, form/query fields.

Knobs (POST /control; each also a command-line option --name value):
  token_length     length of each access token issued (default 40)
  expires_in       seconds an access token lives (default 3600)
  token_failure    "" | invalid_grant | garbage | server_error | slow: how the next token
                   requests are answered (garbage: 200 with a body that is not JSON;
                   server_error: 500; slow: the tokens after `slow_seconds`)
  slow_seconds     delay of a slow answer (default 5)
  pending_polls    device-code polls answered authorization_pending (default 1)
  interval         the device-code flow's poll interval (default 1)
  deny             "1": authorize redirects with error=access_denied
  omit_refresh     "1": token responses carry no refresh_token
  refresh_token    makes this the one valid refresh token (a test's stored one)
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"


class State:
    def __init__(self, user):
        self.lock = threading.Lock()
        self.user = user
        self.knobs = {
            "token_length": 40,
            "expires_in": 3600,
            "token_failure": "",
            "slow_seconds": 5.0,
            "pending_polls": 1,
            "interval": 1,
            "deny": "",
            "omit_refresh": "",
        }
        self.codes = {}            # code -> (client_id, redirect_uri, challenge)
        self.refresh_token = None  # the one refresh token that is valid now
        self.access_tokens = {}    # token -> expiry (time.time())
        self.devices = {}          # device_code -> polls left before success
        self.log = []

    def set_knob(self, name, value):
        if name == "refresh_token":
            self.refresh_token = value
            return True
        if name not in self.knobs:
            return False
        current = self.knobs[name]
        if isinstance(current, bool) or isinstance(current, str):
            self.knobs[name] = value
        elif isinstance(current, int):
            self.knobs[name] = int(value)
        else:
            self.knobs[name] = float(value)
        return True

    def issue_tokens(self):
        """The token response's fields; the caller holds the lock."""
        length = max(1, self.knobs["token_length"])
        access = ""
        while len(access) < length:
            access += secrets.token_urlsafe(length)
        access = access[:length]
        self.access_tokens[access] = time.time() + self.knobs["expires_in"]
        answer = {
            "access_token": access,
            "token_type": "Bearer",
            "expires_in": self.knobs["expires_in"],
            "scope": "mail",
        }
        if not self.knobs["omit_refresh"]:
            self.refresh_token = "rt-" + secrets.token_urlsafe(24)
            answer["refresh_token"] = self.refresh_token
        return answer


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def is_loopback_redirect(uri):
    parts = urllib.parse.urlsplit(uri)
    return parts.scheme == "http" and parts.hostname == "127.0.0.1" and parts.port is not None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set at start

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def answer_json(self, status, fields):
        self.answer(status, json.dumps(fields))

    def error(self, code, status=400):
        self.answer_json(status, {"error": code})

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length).decode("utf-8", "replace") if length > 0 else ""
        return {k: v[0] for k, v in urllib.parse.parse_qs(raw, keep_blank_values=True).items()}

    def record(self, fields):
        path = urllib.parse.urlsplit(self.path).path
        with self.state.lock:
            self.state.log.append({"method": self.command, "path": path, "fields": fields,
                                   "content_type": self.headers.get("Content-Type", "")})

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query, keep_blank_values=True).items()}
        self.record(query)
        if parts.path == "/authorize":
            self.authorize(query)
        elif parts.path == "/log":
            with self.state.lock:
                self.answer_json(200, self.state.log)
        else:
            self.error("not_found", 404)

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        fields = self.form()
        self.record(fields)
        if path == "/token":
            self.token(fields)
        elif path == "/devicecode":
            self.device_code(fields)
        elif path == "/introspect":
            self.introspect(fields)
        elif path == "/control":
            with self.state.lock:
                for name, value in fields.items():
                    if not self.state.set_knob(name, value):
                        self.error("unknown_knob")
                        return
                self.answer_json(200, self.state.knobs)
        else:
            self.error("not_found", 404)

    def authorize(self, query):
        redirect = query.get("redirect_uri", "")
        if not is_loopback_redirect(redirect):
            self.error("invalid_request")
            return
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or not query.get("code_challenge") or not query.get("client_id"):
            self.error("invalid_request")
            return
        state = query.get("state", "")
        with self.state.lock:
            if self.state.knobs["deny"]:
                target = {"error": "access_denied", "state": state}
            else:
                code = "code-" + secrets.token_urlsafe(16)
                self.state.codes[code] = (query["client_id"], redirect, query["code_challenge"])
                target = {"code": code, "state": state}
        location = redirect + ("&" if "?" in redirect else "?") + urllib.parse.urlencode(target)
        self.answer(302, "", "text/plain", [("Location", location)])

    def token(self, fields):
        with self.state.lock:
            failure = self.state.knobs["token_failure"]
            slow = self.state.knobs["slow_seconds"]
        if failure == "slow":
            time.sleep(slow)
        elif failure == "garbage":
            self.answer(200, b"\x00<html>not json{{{", "application/json")
            return
        elif failure == "server_error":
            self.answer(500, "internal error", "text/plain")
            return
        elif failure == "invalid_grant":
            self.error("invalid_grant")
            return
        grant = fields.get("grant_type", "")
        with self.state.lock:
            if grant == "authorization_code":
                entry = self.state.codes.pop(fields.get("code", ""), None)
                if entry is None:
                    self.error("invalid_grant")
                    return
                client_id, redirect, challenge = entry
                if fields.get("client_id") != client_id or fields.get("redirect_uri") != redirect:
                    self.error("invalid_grant")
                    return
                if s256(fields.get("code_verifier", "")) != challenge:
                    self.error("invalid_grant")
                    return
                self.answer_json(200, self.state.issue_tokens())
            elif grant == "refresh_token":
                given = fields.get("refresh_token", "")
                if self.state.refresh_token is None or given != self.state.refresh_token:
                    self.error("invalid_grant")
                    return
                self.answer_json(200, self.state.issue_tokens())
            elif grant == DEVICE_GRANT:
                code = fields.get("device_code", "")
                if code not in self.state.devices:
                    self.error("invalid_grant")
                    return
                if self.state.devices[code] > 0:
                    self.state.devices[code] -= 1
                    self.error("authorization_pending")
                    return
                del self.state.devices[code]
                self.answer_json(200, self.state.issue_tokens())
            else:
                self.error("unsupported_grant_type")

    def device_code(self, fields):
        if not fields.get("client_id"):
            self.error("invalid_request")
            return
        with self.state.lock:
            code = "dc-" + secrets.token_urlsafe(16)
            self.state.devices[code] = self.state.knobs["pending_polls"]
            interval = self.state.knobs["interval"]
        port = self.server.server_address[1]
        secure = isinstance(self.connection, ssl.SSLSocket)
        scheme, host = ("https", "localhost") if secure else ("http", "127.0.0.1")
        self.answer_json(200, {
            "device_code": code,
            "user_code": "TW-" + secrets.token_hex(3).upper(),
            "verification_uri": "%s://%s:%d/device" % (scheme, host, port),
            "expires_in": 900,
            "interval": interval,
            "message": "Enter the code at the address shown.",
        })

    def introspect(self, fields):
        token = fields.get("token", "")
        with self.state.lock:
            expiry = self.state.access_tokens.get(token)
            active = expiry is not None and expiry > time.time()
            user = self.state.user
        self.answer_json(200, {"active": True, "username": user} if active else {"active": False})


def write_whole(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write(text)
    os.replace(temporary, path)


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return thread


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--lifetime", type=float, default=600)
    for name in list(State("").knobs) + ["refresh_token"]:
        parser.add_argument("--" + name, default=None)
    args = parser.parse_args()

    state = State(args.user)
    for name in list(state.knobs) + ["refresh_token"]:
        value = getattr(args, name)
        if value is not None:
            state.set_knob(name, value)
    Handler.state = state
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    plain.daemon_threads = True
    serve(plain)
    port = plain.server_address[1]
    if args.cert:
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        secure.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # The handshake in the handler's thread, so that a slow client holds up no other.
        secure.socket = context.wrap_socket(secure.socket, server_side=True,
                                            do_handshake_on_connect=False)
        serve(secure)
        port = secure.server_address[1]
    print(port, flush=True)
    if args.dir:
        write_whole(os.path.join(args.dir, "pid"), "%d\n" % os.getpid())
        write_whole(os.path.join(args.dir, "plain_port"), "%d\n" % plain.server_address[1])
        write_whole(os.path.join(args.dir, "port"), "%d\n" % port)
    time.sleep(args.lifetime)


if __name__ == "__main__":
    sys.exit(main())
