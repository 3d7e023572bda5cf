"""Renders templates with python3-docxtpl, the reference for our engine.

Reads a JSON manifest: a list of [template, context, output]; renders each
with autoescape (values as plain text) and saves the output. A template
docxtpl refuses gets no output; its error goes to stderr.
"""
import json
import sys

from docxtpl import DocxTemplate


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        jobs = json.load(f)
    for template, context, output in jobs:
        try:
            doc = DocxTemplate(template)
            doc.render(context, autoescape=True)
            doc.save(output)
        except Exception as e:  # a refused template is one result among others
            print(template, type(e).__name__, e, file=sys.stderr)


if __name__ == "__main__":
    main()
