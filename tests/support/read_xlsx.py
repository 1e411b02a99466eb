"""Prints every non-empty cell of an .xlsx workbook as one JSON object a line.

An independent reader (openpyxl) for the workbooks the program writes, so the tests
never check a file only with the code that wrote it. The first line names the sheets;
numbers are given by their shortest repr, so a test can compare them bit for bit.
"""
import json
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    print(json.dumps({"sheets": book.sheetnames}))
    sheet = book.worksheets[0]
    for row in sheet.iter_rows():
        for cell in row:
            value = cell.value
            if value is None:
                continue
            if isinstance(value, bool):
                kind, text = "bool", "true" if value else "false"
            elif isinstance(value, int):
                kind, text = "int", str(value)
            elif isinstance(value, float):
                kind, text = "float", repr(value)
            elif isinstance(value, str):
                kind, text = "str", value
            else:
                kind, text = type(value).__name__, str(value)
            print(json.dumps({"r": cell.row, "c": cell.column, "t": kind, "v": text}))


if __name__ == "__main__":
    main()
