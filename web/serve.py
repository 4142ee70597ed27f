#!/usr/bin/env python3
"""Serves the page (build-web/) on 127.0.0.1 with the headers that make it
cross-origin isolated, so that the sound goes through a shared ring.
--plain leaves them out: the sound then goes by messages.

    python3 web/serve.py [--dir build-web] [--port 8000] [--plain]
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, fmt, *args):
        pass


def main():
    ap = argparse.ArgumentParser(description='Serves the page on 127.0.0.1.')
    ap.add_argument('--dir', default='build-web')
    ap.add_argument('--port', type=int, default=8000, help='0: any free port, printed on the first line')
    ap.add_argument('--plain', action='store_true', help='without the cross-origin isolation headers')
    a = ap.parse_args()
    Handler.isolated = not a.plain
    handler = functools.partial(Handler, directory=a.dir)
    with http.server.ThreadingHTTPServer(('127.0.0.1', a.port), handler) as srv:
        print(f'http://127.0.0.1:{srv.server_address[1]}/', flush=True)
        try:
            srv.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
