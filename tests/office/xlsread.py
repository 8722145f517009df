#!/usr/bin/python3
# Reads an .xls file back with readers independent of our writer (xlrd for the workbook, olefile for the compound
# file) and prints what they found as JSON: the streams, the allocation sectors and the first sheet's cells.
# "--rows a,b,..." limits the cells printed to the rows given (counted from 0).
import json
import sys

import olefile
import xlrd

path = sys.argv[1]
rows = None
if len(sys.argv) > 3 and sys.argv[2] == "--rows":
    rows = [int(r) for r in sys.argv[3].split(",") if r]

ole = olefile.OleFileIO(path)
out = {
    "streams": ["/".join(s) for s in ole.listdir()],
    "workbook_size": ole.get_size("Workbook"),
    "num_fat_sectors": ole.num_fat_sectors,
    "num_difat_sectors": ole.num_difat_sectors,
}
ole.close()

book = xlrd.open_workbook(path)
sheet = book.sheet_by_index(0)
out["sheet"] = sheet.name
out["nrows"] = sheet.nrows
out["ncols"] = sheet.ncols
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number"}
cells = {}
for r in (rows if rows is not None else range(sheet.nrows)):
    if r < sheet.nrows:
        cells[str(r)] = [[kinds.get(c.ctype, str(c.ctype)), c.value] for c in sheet.row(r)]
out["cells"] = cells
print(json.dumps(out, ensure_ascii=True))
