#!/usr/bin/python3
"""Turns one of the docs' Markdown files into a single HTML page for the Windows package.

    scripts/make_page.py SOURCE.md OUT.html

Its pictures are carried inside the page (as data: addresses), so the page needs no file
beside it; a link to another Markdown file of the docs leads to its page of the same name
(tls.md to tls.html). Uses Debian's python3-markdown, hence /usr/bin/python3.
"""
import base64
import html
import mimetypes
import os
import re
import sys

import markdown


def inline_pictures(page, folder):
    def data_address(match):
        path = os.path.join(folder, html.unescape(match.group(2)))
        kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
        with open(path, "rb") as picture:
            encoded = base64.b64encode(picture.read()).decode("ascii")
        return '%s"data:%s;base64,%s"' % (match.group(1), kind, encoded)

    return re.sub(r'(<img [^>]*src=)"(?!data:|https?:)([^"]+)"', data_address, page)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: scripts/make_page.py SOURCE.md OUT.html")
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as text:
        body = markdown.markdown(text.read(), extensions=["tables", "fenced_code", "toc"],
                                 output_format="html")
    body = re.sub(r'href="(?!https?:)([^"#]+)\.md(#[^"]*)?"', r'href="\1.html\2"', body)
    body = inline_pictures(body, os.path.dirname(os.path.abspath(source)))
    title = re.search(r"<h1[^>]*>(.*?)</h1>", body)
    title = re.sub(r"<[^>]+>", "", title.group(1)) if title else "Tarnwell"
    page = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%s</title>
<style>
body { font-family: "Segoe UI", sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em;
       line-height: 1.45; }
img { max-width: 100%%; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
code, pre { font-family: Consolas, monospace; background: #f2f2f2; }
pre { padding: 0.5em; overflow-x: auto; }
</style>
</head>
<body>
%s
</body>
</html>
""" % (title, body)
    with open(out, "w", encoding="utf-8", newline="\r\n") as result:
        result.write(page)


if __name__ == "__main__":
    main()
