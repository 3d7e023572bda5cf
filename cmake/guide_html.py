#!/usr/bin/env python3
"""Turns the user guide (docs/guide/*.md, in Markdown) into HTML pages beside
the program: README.md becomes index.html, every other page NAME.md becomes
NAME.html, links between pages follow, and the folder images/ is copied.

    guide_html.py SOURCE_FOLDER TARGET_FOLDER VERSION

Needs python3-markdown. Every page gets the guide's contents line at its top
and links to the previous and next page in the guide's order (the order of
the contents on the front page)."""
import html
import os
import re
import shutil
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

STYLE = """
body { font-family: "Liberation Sans", Arial, sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em;
       line-height: 1.45; color: #222; }
nav { font-size: 0.95em; padding: 0.4em 0; border-bottom: 1px solid #ccc; margin-bottom: 1em; }
nav.bottom { border-top: 1px solid #ccc; border-bottom: none; margin-top: 2em; }
img { max-width: 100%; border: 1px solid #bbb; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; vertical-align: top; text-align: left; }
th { background: #eef2f7; }
code { background: #f3f3f3; padding: 0 0.2em; }
pre { background: #f3f3f3; padding: 0.6em; overflow-x: auto; }
h1 { color: #1d4f91; }
h2 { color: #1d4f91; border-bottom: 1px solid #ddd; }
"""

PAGE = """<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title} — Вельтара {version}</title>
<style>{style}</style>
</head>
<body>
<nav>{nav}</nav>
{body}
<nav class="bottom">{nav}</nav>
</body>
</html>
"""


def html_name(md_name):
    return "index.html" if md_name == "README.md" else md_name[:-3] + ".html"


def page_order(source):
    """The pages in the order the front page links them, then any others."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        front = f.read()
    order = ["README.md"]
    for link in re.findall(r"\]\(([^)#\s]+\.md)(?:#[^)]*)?\)", front):
        if link not in order and os.path.exists(os.path.join(source, link)):
            order.append(link)
    for name in sorted(os.listdir(source)):
        if name.endswith(".md") and name not in order:
            order.append(name)
    return order


def title_of(text):
    m = re.search(r"^#\s+(.+)$", text, re.M)
    return m.group(1).strip() if m else "Руководство пользователя"


def convert(source, target, version):
    os.makedirs(target, exist_ok=True)
    order = page_order(source)
    titles = {}
    texts = {}
    for name in order:
        with open(os.path.join(source, name), encoding="utf-8") as f:
            texts[name] = f.read()
        titles[name] = title_of(texts[name])
    for i, name in enumerate(order):
        text = re.sub(r"\]\(([^)#\s]+)\.md(#[^)]*)?\)",
                      lambda m: "](" + html_name(m.group(1) + ".md") + (m.group(2) or "") + ")", texts[name])
        # Anchors of headings as the repository page makes them: "#классные-файлы".
        body = markdown.markdown(text, extensions=["tables", "toc", "fenced_code", "sane_lists"],
                                 extension_configs={"toc": {"slugify": slugify_unicode}}, output_format="html")
        links = ['<a href="index.html">Содержание</a>']
        if i > 0:
            links.append('← <a href="%s">%s</a>' % (html_name(order[i - 1]), html.escape(titles[order[i - 1]])))
        if i + 1 < len(order):
            links.append('<a href="%s">%s</a> →' % (html_name(order[i + 1]), html.escape(titles[order[i + 1]])))
        page = PAGE.format(title=html.escape(titles[name]), version=html.escape(version), style=STYLE,
                           nav=" · ".join(links), body=body)
        with open(os.path.join(target, html_name(name)), "w", encoding="utf-8") as f:
            f.write(page)
    images = os.path.join(source, "images")
    if os.path.isdir(images):
        shutil.copytree(images, os.path.join(target, "images"), dirs_exist_ok=True)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    convert(sys.argv[1], sys.argv[2], sys.argv[3])
