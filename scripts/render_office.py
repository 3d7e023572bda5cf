#!/usr/bin/env python3
"""Renders parts of workbooks and Word documents to PDF through LibreOffice,
as a spreadsheet shows them (grid lines, column letters and row numbers), for
the pictures of the user guide. scripts/screenshots runs it.

    render_office.py JOBS_FILE

JOBS_FILE holds one job a line, fields separated by tabs:

    OUTPUT.pdf  SOURCE.xlsx  SHEET  RANGE     a range of one sheet ("" for the first sheet)
    OUTPUT.pdf  SOURCE.docx                   a document

Needs python3-uno (the python3 that has it, found on PATH by the caller) and
soffice. One LibreOffice runs for all jobs, with a profile of its own."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def start_office(profile, pipe):
    proc = subprocess.Popen(
        ["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless", "--invisible",
         "--nologo", "--norestore", "--nodefault", "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return proc, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except Exception:
            if proc.poll() is not None:
                break
            time.sleep(0.25)
    proc.kill()
    sys.exit("render_office: LibreOffice did not start")


def render_sheet(doc, sheet_name, cell_range, output):
    sheets = doc.Sheets
    sheet = sheets.getByName(sheet_name) if sheet_name else sheets.getByIndex(0)
    style = doc.StyleFamilies.getByName("PageStyles").getByName(sheet.PageStyle)
    style.PrintGrid = True
    style.PrintHeaders = True
    style.HeaderIsOn = False
    style.FooterIsOn = False
    style.CenterHorizontally = False
    for side in ("LeftMargin", "RightMargin", "TopMargin", "BottomMargin"):
        setattr(style, side, 300)
    # A page wide enough for the range at its natural size, fitted to one page.
    style.Width, style.Height = 60000, 40000
    style.ScaleToPages = 1
    selection = sheet.getCellRangeByName(cell_range)
    # Rows as tall as their wrapped text, as a spreadsheet shows them.
    selection.Rows.OptimalHeight = True
    data = uno.Any("[]com.sun.star.beans.PropertyValue", (prop("Selection", selection),))
    doc.storeToURL(uno.systemPathToFileUrl(output), (prop("FilterName", "calc_pdf_Export"), prop("FilterData", data)))


def render_document(doc, output):
    data = uno.Any("[]com.sun.star.beans.PropertyValue", (prop("PageRange", "1"),))
    doc.storeToURL(uno.systemPathToFileUrl(output), (prop("FilterName", "writer_pdf_Export"), prop("FilterData", data)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        jobs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    profile = tempfile.mkdtemp(prefix="veltara-render-")
    proc, desktop = start_office(profile, "veltara_render_%d" % os.getpid())
    failed = 0
    try:
        for job in jobs:
            output, source = os.path.abspath(job[0]), os.path.abspath(job[1])
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
            if doc is None:
                print("render_office: cannot open", source)
                failed += 1
                continue
            try:
                if source.endswith(".docx"):
                    render_document(doc, output)
                else:
                    render_sheet(doc, job[2], job[3], output)
            except Exception as e:
                print("render_office: %s: %s" % (source, e))
                failed += 1
            finally:
                doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(profile, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
