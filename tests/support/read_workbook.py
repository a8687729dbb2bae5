#!/usr/bin/python3
"""Reads a workbook with openpyxl (Debian's python3-openpyxl), an implementation independent of
the library that wrote it, and prints what the tests compare, one line each, texts in hex:

  S <name>                       a sheet, in the workbook's order
  R <cell> <cell> ...            a row of that sheet, every row from the first
  F <row> <column>               the sheet's frozen panes start at that cell (1-based)
  A <range>                      the sheet's filter
  W <column letter> <width>      a column's width
  B <row> <column>               a bold cell of the sheet
  C <formula> ...                a chart: the ranges its series show (names, categories, values)

A cell is t<hex of its text>, n<number>, d<YYYY-MM-DD> or e (empty). Texts are read as Excel reads
them: _xHHHH_ is the character HHHH (openpyxl hands the stored text over as it is).

With --ends, for workbooks of a million rows: each sheet streamed, its rows counted (N <count>)
and only its first two rows and its last one printed.
"""
import datetime
import re
import sys
import zipfile

import openpyxl

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def as_excel_reads(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def cell(value):
    if value is None:
        return "e"
    if isinstance(value, bool):
        return "n%d" % value
    if isinstance(value, (datetime.datetime, datetime.date)):
        return "d" + value.strftime("%Y-%m-%d")
    if isinstance(value, (int, float)):
        return "n%d" % value if float(value).is_integer() else "n%r" % value
    return "t" + as_excel_reads(str(value)).encode("utf-8").hex()


def main(path):
    out = sys.stdout
    book = openpyxl.load_workbook(path, read_only=False)
    for sheet in book.worksheets:
        out.write("S %s\n" % sheet.title.encode("utf-8").hex())
        for row in sheet.iter_rows():
            out.write("R" + "".join(" " + cell(c.value) for c in row) + "\n")
            for c in row:
                if c.value is not None and c.font is not None and c.font.b:
                    out.write("B %d %d\n" % (c.row, c.column))
        if sheet.freeze_panes:
            frozen = openpyxl.utils.cell.coordinate_from_string(sheet.freeze_panes)
            out.write("F %d %d\n" % (frozen[1], openpyxl.utils.cell.column_index_from_string(frozen[0])))
        if sheet.auto_filter and sheet.auto_filter.ref:
            out.write("A %s\n" % sheet.auto_filter.ref)
        for letter, dimension in sorted(sheet.column_dimensions.items()):
            if dimension.width:
                out.write("W %s %g\n" % (letter, dimension.width))
    with zipfile.ZipFile(path) as archive:
        charts = sorted(n for n in archive.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n))
        for name in charts:
            xml = archive.read(name).decode("utf-8")
            formulas = re.findall(r"<c:f>([^<]*)</c:f>", xml)
            out.write("C" + "".join(" " + f.encode("utf-8").hex() for f in formulas) + "\n")


def ends(path):
    out = sys.stdout
    book = openpyxl.load_workbook(path, read_only=True)
    for sheet in book.worksheets:
        out.write("S %s\n" % sheet.title.encode("utf-8").hex())
        count = 0
        last = None
        for row in sheet.iter_rows(values_only=True):
            count += 1
            line = "R" + "".join(" " + cell(value) for value in row) + "\n"
            if count <= 2:
                out.write(line)
            last = line
        if count > 2:
            out.write(last)
        out.write("N %d\n" % count)


if __name__ == "__main__":
    if sys.argv[1] == "--ends":
        ends(sys.argv[2])
    else:
        main(sys.argv[1])
